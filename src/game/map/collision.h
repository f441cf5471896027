// src/game/map/collision.h: floor heights, the occupancy counts around dynamic things and the world
// collision query over the floor's grids.
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

constexpr int QV_MAP_ATTRIBUTE_HEIGHT_COUNT = 255;

// What a collision query met.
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

// What was met and which one: the slot of the creature, map object or talking character, the other
// player's index, or for terrain and cell flags the cell's value the query asked about; else 0.
struct QvCollisionResult {
  QvCollisionKind kind;
  std::uint16_t detail;
};
static_assert(sizeof(QvCollisionResult) == 4);

constexpr QvCollisionResult collision_result(QvCollisionKind kind, std::uint16_t detail = 0) {
  return QvCollisionResult{kind, detail};
}

// Whether a query met anything: a kind other than none, or a detail.
constexpr bool collision_met(QvCollisionResult result) {
  return result.kind != QvCollisionKind::None || result.detail != 0;
}

constexpr bool operator==(QvCollisionResult a, QvCollisionResult b) {
  return a.kind == b.kind && a.detail == b.detail;
}

extern std::int16_t map_cell_attribute_height_table[QV_MAP_ATTRIBUTE_HEIGHT_COUNT];
extern QvCollisionTarget collision_target;

QvCollisionResult collision_query_world(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
                                        std::int32_t height, std::uint32_t flags);  // trampoline
QvCollisionResult qv_game_collision_query_world(std::int32_t x, std::int32_t y, std::int32_t z,
                                                std::int32_t radius, std::int32_t height, std::uint32_t flags);
int map_floor_height_for_cell_position(std::uint16_t cell, std::int32_t x, std::int32_t z);  // trampoline
int qv_game_map_floor_height_for_cell_position(std::uint16_t cell, std::int32_t x, std::int32_t z);
void collision_adjust_cell_occupancy(std::uint16_t x, std::uint16_t z, int delta);  // trampoline
void qv_game_collision_adjust_cell_occupancy(std::uint16_t x, std::uint16_t z, int delta);
// The floor's y under the point; x and z must lie on the map.
int map_floor_height_at_position(const VECTOR* point);
void collision_reset_module_state();
