// generated/trampolines_map_event_pool.cpp: trampolines of the talking characters pool's hookable functions.
#include "generated/hook_list.h"
#include "src/game/map_event_pool.h"

QV_TRAMPOLINE(int, map_event_pool_find_overlap, (std::int32_t x, std::int32_t z, std::int32_t radius), (x, z, radius))
