// src/game/map_grids.cpp: the floor's 100 by 100 map grids, index x + z * 100.
#include "src/game/map_grids.h"

std::uint8_t map_collision_grid[QV_MAP_GRID_CELLS];
