// src/game/map_event_pool.cpp: the pool of the floor's talking characters.
#include "src/game/map_event_pool.h"

// For now: the pool holds no talking characters, so nothing overlaps.
int qv_game_map_event_pool_find_overlap(std::int32_t, std::int32_t, std::int32_t) { return -1; }

// For now: placements are not kept yet.
void map_event_pool_load(const std::uint8_t*, std::uint64_t) {}
