// src/game/map_grids.h: the floor's five 100 by 100 map grids, cells[z][x] (index x + z * 100).
#pragma once
#include <cstdint>

constexpr int QV_MAP_GRID_SIZE = 100;
// Cell x 3, z 2 is index 3 + 2 * 100 = 203; an x of 100 would land in the next row.
constexpr int QV_MAP_GRID_CELLS = QV_MAP_GRID_SIZE * QV_MAP_GRID_SIZE;

enum QvMapCellKind : std::uint8_t {
  // Zero, so the zero-initialised collision grid reads as blocked until it is filled.
  QV_MAP_CELL_BLOCKED = 0,
  QV_MAP_CELL_FLOOR = 1,
  QV_MAP_CELL_X_GE_Z = 2,
  QV_MAP_CELL_SUM_LE_SIZE = 3,
  QV_MAP_CELL_Z_GE_X = 4,
  QV_MAP_CELL_SUM_GE_SIZE = 5,
  QV_MAP_CELL_STEP = 6,
};

enum QvMapOrientation : std::uint8_t {
  // Starts at 1, so a cell still zero matches no orientation.
  QV_MAP_ORIENT_UNROTATED = 1,
  QV_MAP_ORIENT_QUARTER_TURN = 2,
  QV_MAP_ORIENT_HALF_TURN = 3,
  QV_MAP_ORIENT_THREE_QUARTER_TURN = 4,
};

constexpr std::uint8_t QV_MAP_ATTRIBUTE_NONE = 255;

extern std::uint8_t map_cell_attribute_grid[QV_MAP_GRID_CELLS];
extern std::uint8_t map_floor_height_grid[QV_MAP_GRID_CELLS];  // height = byte * -100
extern std::uint8_t map_cell_orientation_grid[QV_MAP_GRID_CELLS];  // QvMapOrientation, 1 to 4
// Mask 0x1F gives the occupancy, 0 to 31; writing it must preserve the 0xE0 bits.
extern std::uint8_t map_collision_flag_grid[QV_MAP_GRID_CELLS];  // bits 0-4 occupancy, 5-7 flags
extern std::uint8_t map_collision_grid[QV_MAP_GRID_CELLS];       // QvMapCellKind
