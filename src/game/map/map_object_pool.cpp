// src/game/map/map_object_pool.cpp: the floor's map objects: definitions, loading the placements,
// clearing, distance queries, door collision edges and map copy regions.
#include "src/game/map/map_object_pool.h"

#include <cstring>
#include <span>

#include "port/platform/host/host.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/render/model_asset.h"
#include "src/game/map/pool_grid.h"
#include "src/lib/codec.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Holds the floor's object pool and answers questions about it. Loading decodes the placements,
// fills the slots, then starts each object and blocks the cells of doors, so the definitions and
// the floor height grid must be in place first. Door marking and region copies write to the shared
// map grids and announce the change before they do. Point queries go through the pool grid when it
// can serve them and otherwise scan the slots, with one shared test deciding both.
QvMapObjectState map_object_state = [] {
  QvMapObjectState s{};
  // A zeroed slot would read as object id 0 and action 0, which is a hinged door, so both need
  // their own empty value of 255.
  for (QvMapObject& o : s.objects) {
    o.object_id = QV_MAP_OBJECT_FREE;
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
  return s;
}();

// A mark means the slot may hold an object. Marking too many keeps that rule, while a used slot
// without a mark breaks it, so everything starts marked.
QvPoolSlotMarks map_object_pool_used = [] {
  QvPoolSlotMarks marks{};
  pool_slots_mark_all(marks, QV_MAP_OBJECT_POOL_SIZE);
  return marks;
}();

// Indexed by QvMapCopyRegionId, so the order matters. The first row copies the 3 by 3 cells at x
// 55, z 33 onto x 50, z 39.
QvMapCopyRegion map_copy_regions[QV_MAP_COPY_REGION_COUNT] = {
    {55, 33, 50, 39, 3, 3},  // floor 1: the gravestone
    {47, 16, 30, 20, 3, 3},  // floor 1: the passage
    {58, 44, 15, 48, 3, 3},  // floor 3: the first reveal
    {64, 44, 37, 45, 3, 3},  // floor 3: the second reveal
    {0, 0, 36, 4, 7, 1},     // floor 5: the boss encounter
};

namespace {
constexpr int CELL_UNITS = 2000;
constexpr QvEffectType HAZARD_EFFECT_TYPE = static_cast<QvEffectType>(35);
constexpr QvEffectType SWITCH_EFFECT_TYPE = static_cast<QvEffectType>(3);

// Quadrant 0..3 of an exact quarter-turn yaw, else -1.
int exact_quadrant(unsigned short yaw) {
  // A full turn is 4096, so the mask also folds extra turns and negative yaws: 5120 gives quadrant
  // 1, and -1024 passed as 64512 gives 3. A yaw of 1000 gives -1.
  const int masked = yaw & 4095;
  return masked % 1024 == 0 ? masked / 1024 : -1;
}

void mark_cell(int x, int z, QvMapCellKind kind) {
  // Doors on the map's border can cover cells beyond it; those are dropped here, so callers need
  // not check.
  if (x < 0 || x >= QV_MAP_GRID_SIZE || z < 0 || z >= QV_MAP_GRID_SIZE) return;
  QvMapCellKind& cell = map_collision_grid[z * QV_MAP_GRID_SIZE + x];
  // The change is announced only when the value differs, so marking a cell again with the same
  // kind reports nothing.
  if (cell != kind) map_grids_changed();
  cell = kind;
}

// Joins the low byte first, so it does not depend on alignment or on the host's byte order: bytes
// 0x34, 0x12 give 0x1234.
std::uint16_t read_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int16_t read_i16(const std::uint8_t* p) { return static_cast<std::int16_t>(read_u16(p)); }

// Binds a hazard or switch to the effect that draws and runs it.
void bind_effect(QvMapObject& object, QvEffectRecord* record) {
  if (record == nullptr) qv::host_fail("No effect slot available for a map hazard.");
  // Stores the record's index, not a pointer, so the link stays plain bytes; the record must
  // belong to effect_state.records.
  object.link.action_parameter = static_cast<std::uint8_t>(record - effect_state.records);
}

void start_placed_object(QvMapObject& object) {
  const SVECTOR still{};
  // For these placed hazards the link's spawn_sequence holds an owner in its low byte, not a drop
  // number.
  const auto owner = static_cast<std::uint8_t>(object.link.spawn_sequence & 0xFF);
  switch (object.object_id) {
    case 56:
    case 63:
    case 64:
    case 68:
    case 69:
      // Hidden below the floor until revealed.
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_REVEAL_MAP_PIECE);
      // Y grows downward, so adding lowers the piece.
      object.position.vy = qv::wrap_add(object.position.vy, 10000);
      break;
    case QV_MAP_OBJECT_DRY_FOUNTAIN:
    case QV_MAP_OBJECT_FILLED_FOUNTAIN:
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_RESTORE_POINT);
      break;
    case QV_MAP_OBJECT_BOSS_PROJECTILE_EMITTER:
    case QV_MAP_OBJECT_FIRE_BALL_EMITTER:
    case QV_MAP_OBJECT_WIND_CUTTER_EMITTER:
    case QV_MAP_OBJECT_PROJECTILE_EMITTER:
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_PROJECTILE_EMITTER);
      break;
    case QV_MAP_OBJECT_EFFECT_SWITCH:
      bind_effect(object, effect_spawn_map_switch(0, SWITCH_EFFECT_TYPE,
                                                  object.position, still, object.rotation));
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_EFFECT_SWITCH);
      break;
    case QV_MAP_OBJECT_ORBITING_PROJECTILE:
      bind_effect(object, effect_spawn_orbiting_projectile(owner, HAZARD_EFFECT_TYPE,
                                                           object.position, still));
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING);
      break;
    case QV_MAP_OBJECT_SHORT_SWING:
      bind_effect(object,
                  effect_spawn_swinging_hazard_short(owner, HAZARD_EFFECT_TYPE,
                                                     object.position, still, object.rotation));
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING);
      break;
    case QV_MAP_OBJECT_LONG_SWING:
      bind_effect(object,
                  effect_spawn_swinging_hazard_long(owner, HAZARD_EFFECT_TYPE,
                                                    object.position, still, object.rotation));
      map_object_start_action_if_idle(&object, QV_MAP_OBJECT_OP_RELEASE_LONG_SWING);
      break;
    // Other objects stay idle here; copy regions are started by the loader, from their definition.
    default:
      break;
  }
}
}  // namespace

void map_object_pool_mark_used(int slot) { pool_slots_mark(map_object_pool_used, slot, QV_MAP_OBJECT_POOL_SIZE); }

void map_object_pool_mark_all_used() { pool_slots_mark_all(map_object_pool_used, QV_MAP_OBJECT_POOL_SIZE); }

void map_object_definitions_load(const std::uint8_t* data) {
  QvMapObjectDefinitionTable& table = map_object_state.definitions;
  std::memcpy(table.entries, data, sizeof(QvMapObjectDiscDefinitions));
  // Runs after the copy because the source entry itself comes from the loaded data. Without it ids
  // 160 and up would keep whatever definitions they had before.
  for (int id = QV_MAP_OBJECT_DISC_DEFINITION_COUNT; id < QV_MAP_OBJECT_DEFINITION_COUNT; ++id)
    table.entries[id] = table.entries[QV_MAP_OBJECT_MOD_DEFINITION_SOURCE];
}

void map_object_pool_load(const std::uint8_t* data, std::uint64_t size) {
  QvObjectPlacementData placements[QV_MAP_OBJECT_POOL_SIZE];
  std::size_t count = 0;
  try {
    // Everything is decoded into a local array first, so the pool is untouched until all the
    // placements have been accepted.
    count = qv_object_placements_decode(Bytes{data, size},
                                        QvPlacementLimits{QV_MAP_GRID_SIZE, QV_MAP_OBJECT_DEFINITION_COUNT, CELL_UNITS},
                                        std::span<QvObjectPlacementData>(placements));
  } catch (const qv::codec::Error& error) {
    error.report();
    qv::host_fail("Invalid map object placements.");
  }
  // Placement i goes into slot i, and slots past the last placement are freed so that nothing from
  // the previous floor remains in use.
  for (std::size_t i = 0; i < QV_MAP_OBJECT_POOL_SIZE; ++i) {
    QvMapObject& o = map_object_state.objects[i];
    if (i >= count) {
      o.object_id = QV_MAP_OBJECT_FREE;
      continue;
    }
    const std::uint8_t* p = placements[i].bytes;
    o.object_id = static_cast<QvObjectId>(p[0]);
    map_object_pool_mark_used(static_cast<int>(i));
    // The record stores z before x, both for the cells here and for the offsets below.
    o.cell_z = p[2];
    o.cell_x = p[3];
    o.rotation.vx = 0;
    o.rotation.vy = static_cast<std::int16_t>(read_u16(p + 4) & 4095);
    o.rotation.vz = 0;
    // The offset is relative to the cell's origin: cell 12 with offset 1000 gives 25000, the
    // middle of that cell.
    o.position.vx = read_i16(p + 8) + o.cell_x * CELL_UNITS;
    o.position.vz = read_i16(p + 6) + o.cell_z * CELL_UNITS;
    // Floor heights count upward in steps of 100 while y grows downward, so height 5 contributes
    // -500.
    o.position.vy = read_i16(p + 10) + map_floor_height_grid[o.cell_z * QV_MAP_GRID_SIZE + o.cell_x] * -100;
    o.action = QV_MAP_OBJECT_OP_NONE;
    std::memcpy(&o.link, p + 12, sizeof(o.link));
  }
  // A second pass, so that by the time an object is started every slot already holds its new
  // object or is free.
  for (std::size_t i = 0; i < count; ++i) {
    QvMapObject& o = map_object_state.objects[i];
    const QvMapObjectDefinition& definition = map_object_definition(o);
    if (definition.collision_radius != 0) collision_adjust_cell_occupancy(o.cell_x, o.cell_z, 1);
    start_placed_object(o);
    if (definition.behavior_type == QV_MAP_OBJECT_OP_COPY_REGION)
      map_object_start_action_if_idle(&o, QV_MAP_OBJECT_OP_COPY_REGION);
    // Has an effect only for door behaviors; the yaw was masked above, so the cast keeps its
    // value.
    map_object_mark_collision_edge(&o, QV_MAP_CELL_BLOCKED, static_cast<unsigned short>(o.rotation.vy));
  }
}

// Definitions and used marks are kept: a free slot may stay marked. Drop numbers can restart at 0
// because no slot in use still carries an old one.
void qv_game_map_object_pool_clear() {
  for (QvMapObject& o : map_object_state.objects) {
    o.object_id = QV_MAP_OBJECT_FREE;
    o.action = QV_MAP_OBJECT_OP_NONE;
    o.link = QvMapObjectLink{};
  }
  map_object_state.gold_drop_sequence = 0;
  map_object_state.definition_drop_sequence = 0;
  map_object_state.placement_drop_sequence = 0;
}

void qv_game_map_apply_copy_region(QvMapCopyRegionId region_id) {
  // The id comes from object links that saves and mods can write.
  if (region_id >= QV_MAP_COPY_REGION_COUNT) return;
  const QvMapCopyRegion& r = map_copy_regions[region_id];
  if (r.width == 0 || r.height == 0) return;
  // The sums are computed as int, so byte values cannot wrap: 250 + 10 is 260 and is rejected. A
  // region ending exactly at the edge passes.
  if (r.source_x + r.width > QV_MAP_GRID_SIZE || r.destination_x + r.width > QV_MAP_GRID_SIZE ||
      r.source_z + r.height > QV_MAP_GRID_SIZE || r.destination_z + r.height > QV_MAP_GRID_SIZE) {
    return;  // a region past the map's edge would copy outside the grids
  }
  map_grids_changed();
  // All five grids are copied together so that a cell's attributes, height, orientation and
  // collision stay in step.
  std::uint8_t* grids[] = {map_cell_attribute_grid.bytes(), map_floor_height_grid.bytes(),
                           map_cell_orientation_grid.bytes(), map_collision_grid.bytes(),
                           map_collision_flag_grid.bytes()};
  for (std::uint8_t* grid : grids) {
    // Forward, cell by cell: an overlapping copy repeats cells, as the game always did.
    for (int row = 0; row < r.height; ++row) {
      for (int column = 0; column < r.width; ++column) {
        // Copying A B C D one cell to the right with width 3 gives A A A A, since each read sees
        // the cell just written.
        grid[(r.destination_z + row) * QV_MAP_GRID_SIZE + r.destination_x + column] =
            grid[(r.source_z + row) * QV_MAP_GRID_SIZE + r.source_x + column];
      }
    }
  }
}

// The yaw is passed in rather than read from the object, so a caller can clear the cells of one
// position and block those of another.
void qv_game_map_object_mark_collision_edge(const QvMapObject* object, QvMapCellKind cell_kind, unsigned short yaw) {
  const int q = exact_quadrant(yaw);
  const int x = object->cell_x;
  const int z = object->cell_z;
  switch (map_object_definition(*object).behavior_type) {
    case QV_MAP_OBJECT_OP_LIFT_DOOR:
    case QV_MAP_OBJECT_OP_03: {
      mark_cell(x, z, cell_kind);
      static constexpr int STEP[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
      // At a yaw between quarter turns only the door's own cell is written.
      if (q >= 0) mark_cell(x + STEP[q][0], z + STEP[q][1], cell_kind);
      break;
    }
    case QV_MAP_OBJECT_OP_HINGED_DOOR: {
      // A hinged door covers two cells beside its own, never its own: quadrant 0 at x 10, z 10
      // marks 11, 10 and 11, 9. The quadrants run in a different order from the lift door's steps,
      // so the tables cannot be shared.
      static constexpr int CELLS[4][2][2] = {{{1, 0}, {1, -1}}, {{0, 1}, {1, 1}}, {{-1, 0}, {-1, 1}}, {{0, -1}, {-1, -1}}};
      if (q < 0) break;
      for (const auto& cell : CELLS[q]) mark_cell(x + cell[0], z + cell[1], cell_kind);
      break;
    }
    default:
      break;
  }
}

QvCollisionResult qv_game_map_object_probe_door_closing(const QvMapObject* object, unsigned short yaw) {
  std::int32_t x = object->position.vx;
  std::int32_t z = object->position.vz;
  const int q = exact_quadrant(yaw);
  if (map_object_definition(*object).behavior_type == QV_MAP_OBJECT_OP_HINGED_DOOR && q >= 0) {
    // Moves the probe one cell, in the same direction as the first cell a hinged door marks at
    // that quadrant. Other objects, or a yaw between quarter turns, are probed at their own
    // position.
    static constexpr int STEP[4][2] = {{CELL_UNITS, 0}, {0, CELL_UNITS}, {-CELL_UNITS, 0}, {0, -CELL_UNITS}};
    x += STEP[q][0];
    z += STEP[q][1];
  }
  return collision_query_world(x, QV_COLLISION_NO_HEIGHT, z, 3000, 0,
                               QV_COLLISION_SKIP_CELLS | QV_COLLISION_SKIP_OBJECTS);
}

int qv_game_map_object_distance_to_point(const QvMapObject* object, int point_x, int point_z, int max_distance) {
  const int dx = object->position.vx - point_x;
  const int dz = object->position.vz - point_z;
  // The box test rejects far points before any length is computed and keeps both differences
  // within max_distance. The corners still need the length test: with a limit of 1000, differences
  // of 800 and 800 pass here but measure about 1131. A negative limit rejects everything.
  if (dx < -max_distance || dx > max_distance || dz < -max_distance || dz > max_distance) return -1;
  const int length = fixed_vector2_length(dx, dz);
  return length <= max_distance ? length : -1;
}

namespace {
bool near_point(int slot, int point_x, int point_z, int radius_padding) {
  const QvMapObject& o = map_object_state.objects[slot];
  if (o.object_id == QV_MAP_OBJECT_FREE) return false;
  const int radius = map_object_definition(o).collision_radius;
  // Without this check a non-blocking object would still match through the padding alone.
  if (radius == 0) return false;
  return map_object_distance_to_point(&o, point_x, point_z, radius_padding + radius) != -1;
}
}  // namespace

int map_object_pool_scan_near_point(int point_x, int point_z, int radius_padding) {
  for (int slot = 0; slot < QV_MAP_OBJECT_POOL_SIZE; ++slot) {
    if (near_point(slot, point_x, point_z, radius_padding)) return slot;
  }
  return -1;
}

int qv_game_map_object_pool_find_near_point(int point_x, int point_z, int radius_padding) {
  QvPoolGridMask near;
  // The gather radius is widened by the grid's reach because an object matches at the padding plus
  // its own radius; the 64-bit sum cannot overflow. The mask only proposes slots, and near_point
  // decides. If the grid is not ready or cannot gather, the full scan answers.
  if (!map_object_pool_grid_ready() ||
      !pool_grid_gather(map_object_pool_grid, point_x, point_z,
                        std::int64_t{radius_padding} + map_object_pool_grid.reach, near)) {
    return map_object_pool_scan_near_point(point_x, point_z, radius_padding);
  }
  return pool_grid_first(near, [&](int slot) {
    return near_point(slot, point_x, point_z, radius_padding);
  });
}

void map_object_pool_reset_module_state() {
  pool_grid_reset_module_state();
  qv::restore_initial_value(map_copy_regions);
  qv::restore_initial_value(map_object_state);
  // Restoring the state replaced the whole pool, so every slot must be marked again afterwards.
  // The definitions are part of that state and need loading again before objects are placed.
  map_object_pool_mark_all_used();
}
