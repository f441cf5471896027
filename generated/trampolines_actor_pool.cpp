// generated/trampolines_actor_pool.cpp: trampolines of the creatures pool's hookable functions.
#include "generated/hook_list.h"
#include "src/game/actor_pool.h"

QV_TRAMPOLINE(int, actor_pool_find_overlap, (std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius, std::int32_t height), (x, y, z, radius, height))
