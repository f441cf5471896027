// src/game/map_event_pool.h: the pool of the floor's talking characters.
#pragma once
#include <cstdint>

// The first slot whose record overlaps the point, or -1.
int map_event_pool_find_overlap(std::int32_t x, std::int32_t z, std::int32_t radius);  // trampoline
int qv_game_map_event_pool_find_overlap(std::int32_t x, std::int32_t z, std::int32_t radius);

void map_event_pool_load(const std::uint8_t* data, std::uint64_t size);
