// src/game/map/map_grids.h: the floor's five 100 by 100 map grids, cells[z][x] (index x + z * 100).
#pragma once
#include <cstdint>

constexpr int QV_MAP_GRID_SIZE = 100;
constexpr int QV_MAP_GRID_CELLS = QV_MAP_GRID_SIZE * QV_MAP_GRID_SIZE;

enum QvMapCellKind : std::uint8_t {
  QV_MAP_CELL_BLOCKED = 0,
  QV_MAP_CELL_FLOOR = 1,
  QV_MAP_CELL_X_GE_Z = 2,
  QV_MAP_CELL_SUM_LE_SIZE = 3,
  QV_MAP_CELL_Z_GE_X = 4,
  QV_MAP_CELL_SUM_GE_SIZE = 5,
  QV_MAP_CELL_STEP = 6,
};

enum QvMapOrientation : std::uint8_t {
  QV_MAP_ORIENT_UNROTATED = 1,
  QV_MAP_ORIENT_QUARTER_TURN = 2,
  QV_MAP_ORIENT_HALF_TURN = 3,
  QV_MAP_ORIENT_THREE_QUARTER_TURN = 4,
};

// A 100 by 100 grid of one value per cell, row after row: cells[z][x], the cell at index x + z *
// 100.
template <typename T>
struct QvMapCells {
  T cells[QV_MAP_GRID_SIZE][QV_MAP_GRID_SIZE];

  // The rows lie one after the other, so a cell index is an offset from the first cell.
  constexpr T& operator[](int index) { return (&cells[0][0])[index]; }
  constexpr const T& operator[](int index) const { return (&cells[0][0])[index]; }
  // The grid's bytes, as the floor files and the automap copy them.
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(cells); }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(cells); }
};

// A cell's attribute: what stepping on it does and which height record it uses.
enum QvMapAttribute : std::uint8_t {
  QV_MAP_ATTRIBUTE_00 = 0x00,
  QV_MAP_ATTRIBUTE_01 = 0x01,
  QV_MAP_ATTRIBUTE_02 = 0x02,
  QV_MAP_ATTRIBUTE_03 = 0x03,
  QV_MAP_ATTRIBUTE_04 = 0x04,
  QV_MAP_ATTRIBUTE_05 = 0x05,
  QV_MAP_ATTRIBUTE_06 = 0x06,
  QV_MAP_ATTRIBUTE_07 = 0x07,
  QV_MAP_ATTRIBUTE_08 = 0x08,
  QV_MAP_ATTRIBUTE_09 = 0x09,
  QV_MAP_ATTRIBUTE_0A = 0x0A,
  QV_MAP_ATTRIBUTE_0B = 0x0B,
  QV_MAP_ATTRIBUTE_0C = 0x0C,
  QV_MAP_ATTRIBUTE_0D = 0x0D,
  QV_MAP_ATTRIBUTE_0E = 0x0E,
  QV_MAP_ATTRIBUTE_0F = 0x0F,
  QV_MAP_ATTRIBUTE_10 = 0x10,
  QV_MAP_ATTRIBUTE_11 = 0x11,
  QV_MAP_ATTRIBUTE_12 = 0x12,
  QV_MAP_ATTRIBUTE_13 = 0x13,
  QV_MAP_ATTRIBUTE_14 = 0x14,
  QV_MAP_ATTRIBUTE_15 = 0x15,
  QV_MAP_ATTRIBUTE_16 = 0x16,
  QV_MAP_ATTRIBUTE_17 = 0x17,
  QV_MAP_ATTRIBUTE_18 = 0x18,
  QV_MAP_ATTRIBUTE_19 = 0x19,
  QV_MAP_ATTRIBUTE_1A = 0x1A,
  QV_MAP_ATTRIBUTE_1B = 0x1B,
  QV_MAP_ATTRIBUTE_1C = 0x1C,
  QV_MAP_ATTRIBUTE_1D = 0x1D,
  QV_MAP_ATTRIBUTE_1E = 0x1E,
  QV_MAP_ATTRIBUTE_1F = 0x1F,
  QV_MAP_ATTRIBUTE_20 = 0x20,
  QV_MAP_ATTRIBUTE_21 = 0x21,
  QV_MAP_ATTRIBUTE_22 = 0x22,
  QV_MAP_ATTRIBUTE_23 = 0x23,
  QV_MAP_ATTRIBUTE_24 = 0x24,
  QV_MAP_ATTRIBUTE_25 = 0x25,
  QV_MAP_ATTRIBUTE_26 = 0x26,
  QV_MAP_ATTRIBUTE_27 = 0x27,
  QV_MAP_ATTRIBUTE_28 = 0x28,
  QV_MAP_ATTRIBUTE_29 = 0x29,
  QV_MAP_ATTRIBUTE_2A = 0x2A,
  QV_MAP_ATTRIBUTE_2B = 0x2B,
  QV_MAP_ATTRIBUTE_2C = 0x2C,
  QV_MAP_ATTRIBUTE_2D = 0x2D,
  QV_MAP_ATTRIBUTE_2E = 0x2E,
  QV_MAP_ATTRIBUTE_2F = 0x2F,
  QV_MAP_ATTRIBUTE_30 = 0x30,
  QV_MAP_ATTRIBUTE_31 = 0x31,
  QV_MAP_ATTRIBUTE_32 = 0x32,
  QV_MAP_ATTRIBUTE_33 = 0x33,
  QV_MAP_ATTRIBUTE_34 = 0x34,
  QV_MAP_ATTRIBUTE_35 = 0x35,
  QV_MAP_ATTRIBUTE_36 = 0x36,
  QV_MAP_ATTRIBUTE_37 = 0x37,
  QV_MAP_ATTRIBUTE_38 = 0x38,
  QV_MAP_ATTRIBUTE_39 = 0x39,
  QV_MAP_ATTRIBUTE_PITFALL = 0x3A,
  QV_MAP_ATTRIBUTE_3B = 0x3B,
  QV_MAP_ATTRIBUTE_3C = 0x3C,
  QV_MAP_ATTRIBUTE_3D = 0x3D,
  QV_MAP_ATTRIBUTE_3E = 0x3E,
  QV_MAP_ATTRIBUTE_POISON_HOLE = 0x3F,
  QV_MAP_ATTRIBUTE_WARP = 0x40,
  QV_MAP_ATTRIBUTE_41 = 0x41,
  QV_MAP_ATTRIBUTE_42 = 0x42,
  QV_MAP_ATTRIBUTE_43 = 0x43,
  QV_MAP_ATTRIBUTE_44 = 0x44,
  QV_MAP_ATTRIBUTE_HIDDEN_DOOR = 0x45,
  QV_MAP_ATTRIBUTE_46 = 0x46,
  QV_MAP_ATTRIBUTE_47 = 0x47,
  QV_MAP_ATTRIBUTE_48 = 0x48,
  QV_MAP_ATTRIBUTE_49 = 0x49,
  QV_MAP_ATTRIBUTE_4A = 0x4A,
  QV_MAP_ATTRIBUTE_4B = 0x4B,
  QV_MAP_ATTRIBUTE_4C = 0x4C,
  QV_MAP_ATTRIBUTE_4D = 0x4D,
  QV_MAP_ATTRIBUTE_4E = 0x4E,
  QV_MAP_ATTRIBUTE_4F = 0x4F,
  QV_MAP_ATTRIBUTE_50 = 0x50,
  QV_MAP_ATTRIBUTE_51 = 0x51,
  QV_MAP_ATTRIBUTE_52 = 0x52,
  QV_MAP_ATTRIBUTE_53 = 0x53,
  QV_MAP_ATTRIBUTE_54 = 0x54,
  QV_MAP_ATTRIBUTE_55 = 0x55,
  QV_MAP_ATTRIBUTE_56 = 0x56,
  QV_MAP_ATTRIBUTE_57 = 0x57,
  QV_MAP_ATTRIBUTE_58 = 0x58,
  QV_MAP_ATTRIBUTE_59 = 0x59,
  QV_MAP_ATTRIBUTE_5A = 0x5A,
  QV_MAP_ATTRIBUTE_5B = 0x5B,
  QV_MAP_ATTRIBUTE_5C = 0x5C,
  QV_MAP_ATTRIBUTE_BOTTOMLESS_PIT = 0x5D,
  QV_MAP_ATTRIBUTE_5E = 0x5E,
  QV_MAP_ATTRIBUTE_5F = 0x5F,
  QV_MAP_ATTRIBUTE_60 = 0x60,
  QV_MAP_ATTRIBUTE_61 = 0x61,
  QV_MAP_ATTRIBUTE_62 = 0x62,
  QV_MAP_ATTRIBUTE_66 = 0x66,
  QV_MAP_ATTRIBUTE_67 = 0x67,
  QV_MAP_ATTRIBUTE_NONE = 0xFF,
};

static_assert(sizeof(QvMapCells<QvMapAttribute>) == QV_MAP_GRID_CELLS);

extern QvMapCells<QvMapAttribute> map_cell_attribute_grid;
extern QvMapCells<unsigned char> map_floor_height_grid;  // height = byte * -100
extern QvMapCells<QvMapOrientation> map_cell_orientation_grid;
extern QvMapCells<unsigned char> map_collision_flag_grid;  // bits 0-4 occupancy, 5-7 flags
extern QvMapCells<QvMapCellKind> map_collision_grid;

// Counts the writes to the attribute, height and collision grids: whoever writes them calls
// map_grids_changed(), so that what is worked out from them (the automap) is worked out again.
extern std::uint32_t map_grids_serial;
inline void map_grids_changed() { ++map_grids_serial; }
