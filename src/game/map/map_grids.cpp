// src/game/map/map_grids.cpp: the floor's five 100 by 100 map grids, cells[z][x] (index x + z * 100).
#include "src/game/map/map_grids.h"

QvMapCells<QvMapAttribute> map_cell_attribute_grid;
QvMapCells<unsigned char> map_floor_height_grid;
QvMapCells<QvMapOrientation> map_cell_orientation_grid;
QvMapCells<unsigned char> map_collision_flag_grid;
QvMapCells<QvMapCellKind> map_collision_grid;
std::uint32_t map_grids_serial;
