// src/game/actor_pool.cpp: the pool of the floor's creatures.
#include "src/game/actor_pool.h"

// For now: the pool holds no creatures, so nothing overlaps.
int qv_game_actor_pool_find_overlap(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return -1; }
