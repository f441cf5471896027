// src/game/map_grids.h: the floor's 100 by 100 map grids, index x + z * 100.
#pragma once
#include <cstdint>

constexpr int QV_MAP_GRID_SIZE = 100;
constexpr int QV_MAP_GRID_CELLS = QV_MAP_GRID_SIZE * QV_MAP_GRID_SIZE;

// For now: only the collision grid, which the frame builder reads; the floor loader fills it.
extern std::uint8_t map_collision_grid[QV_MAP_GRID_CELLS];
