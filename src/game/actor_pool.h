// src/game/actor_pool.h: the pool of the floor's creatures.
#pragma once
#include <cstdint>

// The first slot whose record overlaps the point, or -1.
int actor_pool_find_overlap(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius, std::int32_t height);  // trampoline
int qv_game_actor_pool_find_overlap(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius, std::int32_t height);
