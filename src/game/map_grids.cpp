// src/game/map_grids.cpp: the floor's five 100 by 100 map grids, cells[z][x] (index x + z * 100).
#include "src/game/map_grids.h"

std::uint8_t map_cell_attribute_grid[QV_MAP_GRID_CELLS];
std::uint8_t map_floor_height_grid[QV_MAP_GRID_CELLS];
std::uint8_t map_cell_orientation_grid[QV_MAP_GRID_CELLS];
std::uint8_t map_collision_flag_grid[QV_MAP_GRID_CELLS];
std::uint8_t map_collision_grid[QV_MAP_GRID_CELLS];
std::uint32_t map_grids_serial;
