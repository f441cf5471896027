// src/game/map/collision.cpp: floor heights, the occupancy counts around dynamic things and the world
// collision query over the floor's grids.
#include "src/game/map/collision.h"

#include "src/game/actors/actor_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/lib/restore_initial_value.h"

namespace {
// Answers what a point or a moving body would run into on the map. A query turns x and z into a
// cell of 2000 by 2000 units and tests terrain, floor and ceiling, then the cell's flags, and last
// the players, creatures, objects and events, returning the first thing met. The low bits of the
// flag grid count the dynamic things nearby, so these must be entered through the occupancy
// function before a query can find them. Heights grow more negative upwards.
struct HeightRun {
  int first, last;
  std::int16_t value;
};

// The runs cover 0 to 254 without gaps. An attribute left out would silently get height 0.
constexpr HeightRun HEIGHT_RUNS[] = {
    {0, 0, -25000},  {1, 18, -3000},     {19, 22, -5000}, {23, 31, -2500},  {32, 34, -5000},
    {35, 36, -2500}, {37, 40, -3000},    {41, 44, -5000}, {45, 47, -3000},  {48, 49, -5000},
    {50, 52, -3000}, {53, 53, 0},        {54, 56, -5000}, {57, 58, -3000},  {59, 59, -5000},
    {60, 60, -3000}, {61, 61, -5000},    {62, 63, -3000}, {64, 64, -5000},  {65, 70, -3000},
    {71, 71, 4},     {72, 72, 5},        {73, 73, 6},     {74, 74, -25000}, {75, 75, -5000},
    {76, 76, 1},     {77, 77, 2},        {78, 78, 3},     {79, 81, -3000},  {82, 82, -25000},
    {83, 89, -3000}, {90, 91, -5000},    {92, 92, -3000}, {93, 93, -13000}, {94, 94, -3000},
    {95, 253, 0},    {254, 254, -25000},
};

struct AttributeHeights {
  std::int16_t values[QV_MAP_ATTRIBUTE_HEIGHT_COUNT];
};

constexpr AttributeHeights build_attribute_heights() {
  AttributeHeights table{};
  for (const HeightRun& run : HEIGHT_RUNS) {
    for (int a = run.first; a <= run.last; ++a) table.values[a] = run.value;
  }
  return table;
}
constexpr AttributeHeights ATTRIBUTE_HEIGHTS = build_attribute_heights();
static_assert(ATTRIBUTE_HEIGHTS.values[93] == -13000 && ATTRIBUTE_HEIGHTS.values[254] == -25000);

// Without the flag the previous target stays in place, so collision_target is meaningful only
// after a query that asked for it and met something with a position.
void record_target(std::uint32_t flags, const VECTOR& position, std::int16_t radius) {
  if ((flags & QV_COLLISION_RECORD_TARGET) == 0) return;
  collision_target.position = position;
  collision_target.radius = radius;
}

// The two overloads let the query pass a position stored either as a VECTOR or as three integers.
[[maybe_unused]] VECTOR point_of(const VECTOR& p) { return p; }
[[maybe_unused]] VECTOR point_of(const std::int32_t (&p)[3]) { return VECTOR{p[0], p[1], p[2], 0}; }
}  // namespace

std::int16_t map_cell_attribute_height_table[QV_MAP_ATTRIBUTE_HEIGHT_COUNT] = {};
QvCollisionTarget collision_target;

namespace {
// The table's values at load, laid in before main so that a reset can restore them.
const bool heights_laid = [] {
  for (int a = 0; a < QV_MAP_ATTRIBUTE_HEIGHT_COUNT; ++a)
    map_cell_attribute_height_table[a] = ATTRIBUTE_HEIGHTS.values[a];
  return true;
}();
}  // namespace

int qv_game_map_floor_height_for_cell_position(std::uint16_t cell, std::int32_t x, std::int32_t z) {
  if (cell >= QV_MAP_GRID_CELLS) return 0;  // a cell index from outside the map has no floor
  const int h = map_floor_height_grid[cell] * -100;
  if (map_collision_grid[cell] != QV_MAP_CELL_STEP) return h;
  // A step cell has a high half and a half 300 lower, split at its middle. With a grid height of
  // 12 and orientation 1, x = 4500 gives lx = 500 and height -1200, while x = 5500 gives lx = 1500
  // and height -900.
  const int lx = x % 2000;
  const int lz = z % 2000;
  bool high = true;
  switch (map_cell_orientation_grid[cell]) {
    case 1:
      high = lx <= 1000;
      break;
    case 2:
      high = lz >= 1000;
      break;
    case 3:
      high = lx >= 1000;
      break;
    case 4:
      high = lz <= 1000;
      break;
    default:
      // Any other orientation makes the cell flat at its full height.
      return h;
  }
  return high ? h : h + 300;
}

int map_floor_height_at_position(const VECTOR* point) {
  // The division finds the column and row, as in the query, but there is no range check here.
  const int cell = point->vx / 2000 + (point->vz / 2000) * QV_MAP_GRID_SIZE;
  return map_floor_height_for_cell_position(static_cast<std::uint16_t>(cell), point->vx, point->vz);
}

void qv_game_collision_adjust_cell_occupancy(std::uint16_t x, std::uint16_t z, int delta) {
  // The 5 by 5 cells round (x, z) that lie on the map.
  const int first_row = z < 2 ? 0 : z - 2;
  const int last_row = z + 2 < QV_MAP_GRID_SIZE ? z + 2 : QV_MAP_GRID_SIZE - 1;
  const int first_column = x < 2 ? 0 : x - 2;
  const int last_column = x + 2 < QV_MAP_GRID_SIZE ? x + 2 : QV_MAP_GRID_SIZE - 1;
  for (int row = first_row; row <= last_row; ++row) {
    std::uint8_t* line = map_collision_flag_grid.bytes() + row * QV_MAP_GRID_SIZE;
    for (int column = first_column; column <= last_column; ++column) {
      std::uint8_t& cell = line[column];
      // The count lives in the low five bits and wraps within them, so the upper three flag bits
      // are never disturbed. 0x23 with a delta of 1 becomes 0x24. Each raise needs a matching
      // lowering at the same cell.
      cell = static_cast<std::uint8_t>((cell & 0xE0) | ((cell + delta) & 31));
    }
  }
}

QvCollisionResult qv_game_collision_query_world(std::int32_t x, std::int32_t y, std::int32_t z,
                                            std::int32_t radius, std::int32_t height,
                                            std::uint32_t flags) {
  // The unsigned casts turn negative coordinates into huge values, so one comparison covers both
  // edges. It runs even with QV_COLLISION_SKIP_CELLS, since the grids are indexed below.
  if (static_cast<std::uint32_t>(x) > 199999 || static_cast<std::uint32_t>(z) > 199999) {
    return collision_result(QvCollisionKind::Terrain, 0);
  }
  const int cell = x / 2000 + (z / 2000) * QV_MAP_GRID_SIZE;
  if ((flags & QV_COLLISION_SKIP_CELLS) == 0) {
    const std::uint8_t kind = map_collision_grid[cell];
    if (kind != QV_MAP_CELL_FLOOR && kind != QV_MAP_CELL_STEP)
      return collision_result(QvCollisionKind::Terrain, kind);
    if (y != QV_COLLISION_NO_HEIGHT) {
      const int floor = map_floor_height_for_cell_position(static_cast<std::uint16_t>(cell), x, z);
      // A larger y is lower, so y = -1000 over a floor at -1200 is below it.
      if (floor < y) return collision_result(QvCollisionKind::BelowFloor, 0);
      const std::uint8_t attribute = map_cell_attribute_grid[cell];
      if (attribute == QV_MAP_ATTRIBUTE_NONE) return collision_result(QvCollisionKind::MissingAttribute, 0);
      const int c = map_cell_attribute_height_table[attribute];
      // The ceiling lies c above the floor, and the body's height is taken off the space. With
      // floor -1200, c = -3000 and height 1600 the limit is -2600, so y = -2700 hits. If the
      // height is no less than the space, the test is skipped.
      if (height + c < 0 && y < floor + c + height) return collision_result(QvCollisionKind::Ceiling, 0);
    }
  }
  const std::uint8_t cell_flags = map_collision_flag_grid[cell];
  // Shifts the requested flags down onto the cell's bits: 0x8000 becomes 0x80 and tests bit 7.
  const std::uint32_t found = cell_flags & (flags >> 8) & 0xF0;
  if (found != 0) return collision_result(QvCollisionKind::CellFlags, static_cast<std::uint16_t>(found));
  // A count of zero means nothing dynamic is near, which spares the pool searches below.
  if ((cell_flags & 31) == 0) return collision_result(QvCollisionKind::None, 0);

  if ((flags & QV_COLLISION_SKIP_PLAYERS) == 0) {
    // -1 means out of reach. The player's own radius of 800 is added to the caller's.
    if (player_distance_to_point(x, y, z, radius + 800, height) != -1) {
      record_target(flags, point_of(player_state.camera_position), 800);
      return collision_result(QvCollisionKind::Player, 0);
    }
    QvOtherPlayer others[QV_OTHER_PLAYER_CAPACITY];
    const int count = player_others_on_floor(others, QV_OTHER_PLAYER_CAPACITY);
    for (int i = 0; i < count; ++i) {
      if (player_other_distance_to_point(others[i], x, y, z, radius + 800, height) == -1) continue;
      record_target(flags, point_of(others[i].camera_position), 800);
      return collision_result(QvCollisionKind::OtherPlayer, static_cast<std::uint16_t>(i));
    }
  }
  if ((flags & QV_COLLISION_SKIP_ACTORS) == 0) {
    const int slot = actor_pool_find_overlap(x, y, z, radius, height);
    if (slot >= 0) {
      // A hooked query may answer any number; only a slot of the pool has a record to read.
      if (slot < QV_ACTOR_POOL_SIZE) {
        const QvActor& actor = actor_state.actors[slot];
        // The remainder keeps the definition index inside the table whatever id the creature
        // holds.
        const QvActorDefinition& definition =
            actor_state.definitions.entries[actor.definition_id % QV_ACTOR_DEFINITION_COUNT];
        record_target(flags, actor.position,
                      static_cast<std::int16_t>(definition.collision_radius));
      }
      return collision_result(QvCollisionKind::Actor, static_cast<std::uint16_t>(slot));
    }
  }
  if ((flags & QV_COLLISION_SKIP_OBJECTS) == 0) {
    const int slot = map_object_pool_find_near_point(x, z, radius);
    if (slot >= 0) {
      if (slot < QV_MAP_OBJECT_POOL_SIZE) {
        const QvMapObject& object = map_object_state.objects[slot];
        record_target(flags, object.position,
                      static_cast<std::int16_t>(map_object_definition(object).collision_radius));
      }
      return collision_result(QvCollisionKind::MapObject, static_cast<std::uint16_t>(slot));
    }
  }
  if ((flags & QV_COLLISION_SKIP_EVENTS) == 0) {
    const int slot = map_event_pool_find_overlap(x, z, radius);
    if (slot >= 0) {
      if (slot < QV_MAP_EVENT_COUNT) {
        const QvMapEvent& event = map_runtime_state.events[slot];
        record_target(flags, event.reference_position, static_cast<std::int16_t>(event.radius));
      }
      return collision_result(QvCollisionKind::MapEvent, static_cast<std::uint16_t>(slot));
    }
  }
  return collision_result(QvCollisionKind::None, 0);
}

void collision_reset_module_state() {
  // Puts back the heights from the constant table, undoing any change made to the writable copy.
  for (int a = 0; a < QV_MAP_ATTRIBUTE_HEIGHT_COUNT; ++a)
    map_cell_attribute_height_table[a] = ATTRIBUTE_HEIGHTS.values[a];
  qv::restore_initial_value(collision_target);
}
