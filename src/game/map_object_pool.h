// src/game/map_object_pool.h: the pool of the floor's map objects.
#pragma once
#include <cstdint>

// The first slot whose record overlaps the point, or -1.
int map_object_pool_find_near_point(std::int32_t x, std::int32_t z, std::int32_t radius);  // trampoline
int qv_game_map_object_pool_find_near_point(std::int32_t x, std::int32_t z, std::int32_t radius);
