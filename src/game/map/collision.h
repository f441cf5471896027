// src/game/map/collision.h: floor heights, the occupancy counts around dynamic things and the world
// collision query over the floor's grids.
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

constexpr int QV_MAP_ATTRIBUTE_HEIGHT_COUNT = 255;

// What a collision query met (a packed result's low half).
enum class QvCollisionKind : std::uint16_t {
  None = 0,
  Terrain = 1,
  BelowFloor = 2,
  Ceiling = 3,
  MissingAttribute = 4,
  Actor = 5,
  MapObject = 6,
  MapEvent = 7,
  Player = 8,
  CellFlags = 9,
  EffectWithoutTargets = 10,
  OtherPlayer = 11,
};

enum QvCollisionQueryFlag : std::uint32_t {
  QV_COLLISION_SKIP_CELLS = 0x1,
  QV_COLLISION_SKIP_ACTORS = 0x10,
  QV_COLLISION_SKIP_OBJECTS = 0x20,
  QV_COLLISION_SKIP_EVENTS = 0x40,
  QV_COLLISION_SKIP_PLAYERS = 0x80,
  QV_COLLISION_RECORD_TARGET = 0x800,
  QV_COLLISION_CELL_FLAG_MASK = 0xF000,  // bit 12 tests flag bit 4 ... bit 15 flag bit 7
};

constexpr std::int32_t QV_COLLISION_NO_HEIGHT = 0xFFFF;

struct QvCollisionTarget {
  VECTOR position;
  std::uint16_t radius;
};

// Packed into one 32-bit value: kind in the low half, detail in the high half.
struct QvCollisionResult {
  QvCollisionKind kind;
  std::uint16_t detail;
};
static_assert(sizeof(QvCollisionResult) == 4);

constexpr std::uint32_t collision_pack(QvCollisionKind kind, std::uint16_t detail) {
  return static_cast<std::uint16_t>(kind) | (static_cast<std::uint32_t>(detail) << 16);
}

constexpr QvCollisionKind collision_kind(std::uint32_t packed) { return static_cast<QvCollisionKind>(packed & 0xFFFF); }

extern std::int16_t map_cell_attribute_height_table[QV_MAP_ATTRIBUTE_HEIGHT_COUNT];
extern QvCollisionTarget collision_target;

std::uint32_t collision_query_world(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
                                    std::int32_t height, std::uint32_t flags);  // trampoline
std::uint32_t qv_game_collision_query_world(std::int32_t x, std::int32_t y, std::int32_t z,
                                            std::int32_t radius, std::int32_t height, std::uint32_t flags);
int map_floor_height_for_cell_position(std::uint16_t cell, std::int32_t x, std::int32_t z);  // trampoline
int qv_game_map_floor_height_for_cell_position(std::uint16_t cell, std::int32_t x, std::int32_t z);
void collision_adjust_cell_occupancy(std::uint16_t x, std::uint16_t z, int delta);  // trampoline
void qv_game_collision_adjust_cell_occupancy(std::uint16_t x, std::uint16_t z, int delta);
// The floor's y under the point; x and z must lie on the map.
int map_floor_height_at_position(const VECTOR* point);
void collision_reset_module_state();
