// generated/trampolines_map_object_pool.cpp: trampolines of the map objects pool's hookable functions.
#include "generated/hook_list.h"
#include "src/game/map_object_pool.h"

QV_TRAMPOLINE(int, map_object_pool_find_near_point, (std::int32_t x, std::int32_t z, std::int32_t radius), (x, z, radius))
