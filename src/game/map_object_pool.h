// src/game/map_object_pool.h: the pool of the floor's map objects.
#pragma once
#include <cstdint>

// The first slot whose record overlaps the point, or -1.
int map_object_pool_find_near_point(std::int32_t x, std::int32_t z, std::int32_t radius);  // trampoline
int qv_game_map_object_pool_find_near_point(std::int32_t x, std::int32_t z, std::int32_t radius);

// The definitions table of the common file, at an even address.
void map_object_definitions_load(const std::uint8_t* data);
void map_object_pool_load(const std::uint8_t* data, std::uint64_t size);
