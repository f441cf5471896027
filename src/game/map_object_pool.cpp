// src/game/map_object_pool.cpp: the pool of the floor's map objects.
#include "src/game/map_object_pool.h"

// For now: the pool holds no map objects, so nothing overlaps.
int qv_game_map_object_pool_find_near_point(std::int32_t, std::int32_t, std::int32_t) { return -1; }

// For now: definitions and placements are not kept yet.
void map_object_definitions_load(const std::uint8_t*) {}
void map_object_pool_load(const std::uint8_t*, std::uint64_t) {}
