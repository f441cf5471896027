// src/game/effects/effect_collision.cpp: the effects' own collision test against the map and its targets,
// the floor under an effect, and an effect's power.
#include "src/game/effects/effect_update.h"

#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/lib/restore_initial_value.h"

// Decides what an effect's point runs into. The map comes first: grid edge, floor, height limit,
// then the solid part of the cell, which an opening from this table can lift. A point that the map
// lets through goes to the world query, with the targets taken from the type of
// effect_state.current_record, so that record must be set beforehand. Heights are negative
// upwards, and a cell is 2000 units wide.
QvCellHeightRecord map_cell_height_records[QV_MAP_CELL_HEIGHT_RECORD_COUNT] = {
    {500, -2000, 1500, -1250}, {1000, -2500, 2000, -1000},   {0, -2500, 2000, -1000},
    {0, -2500, 1000, -1000},   {1000, -10000, 2000, -15000}, {0, -10000, 2000, -15000},
    {0, -10000, 1000, -15000},
};

void effect_map_collision_reset_module_state() {
  qv::restore_initial_value(map_cell_height_records);
}

namespace {
constexpr QvCollisionResult MAP_HIT = collision_result(QvCollisionKind::Terrain);
// The answer when the map lets the point through but the type names no target, or there is no
// current record.
constexpr QvCollisionResult HITS_NOBODY = collision_result(QvCollisionKind::EffectWithoutTargets);

bool walkable(int cell) {
  const std::uint8_t kind = map_collision_grid[cell];
  return kind == QV_MAP_CELL_FLOOR || kind == QV_MAP_CELL_STEP;
}

// A wall lets a point pass over the half of it next to a walkable neighbour.
bool wall_half_open(int column, int row, int lx, int lz) {
  const int cell = row * QV_MAP_GRID_SIZE + column;
  // The limits on row and column keep the neighbour's index on the grid. With lz at 1200 the next
  // row counts, with lz at 800 the previous one, and at exactly 1000 either may open the wall.
  if (row <= 98 && lz >= 1000 && walkable(cell + QV_MAP_GRID_SIZE)) return true;
  if (row >= 1 && lz <= 1000 && walkable(cell - QV_MAP_GRID_SIZE)) return true;
  if (column <= 98 && lx >= 1000 && walkable(cell + 1)) return true;
  if (column >= 1 && lx <= 1000 && walkable(cell - 1)) return true;
  return false;
}

// True when the point is inside the cell's solid part by its kind.
bool blocked_by_cell_kind(int column, int row, int lx, int lz) {
  // Kinds 2 to 5 each block one corner triangle with sides of 1000. For kind 2 at lx 300, a point
  // at lz 1500 is blocked since 1500 > 1300; at lx 800 it passes.
  switch (map_collision_grid[row * QV_MAP_GRID_SIZE + column]) {
    case 0:
      return !wall_half_open(column, row, lx, lz);
    case 2:
      return lz > lx + 1000;
    case 3:
      return lx + lz > 3000;
    case 4:
      return lx > lz + 1000;
    case 5:
      return lx + lz < 1000;
    default:
      return false;
  }
}

// True when the point lies in the opening through the cell's wall.
bool in_wall_opening(int cell, int floor_y, int y, int lx, int lz, int record_index) {
  // The attribute height table comes with the floor; an index past the records opens nothing.
  if (record_index >= QV_MAP_CELL_HEIGHT_RECORD_COUNT) return false;
  const QvCellHeightRecord& opening = map_cell_height_records[record_index];
  if (y < floor_y + opening.y_min || y > floor_y + opening.y_max) return false;
  int depth;
  // The orientation says from which face the depth into the wall is measured: with 3, lz 400 gives
  // a depth of 1600. A value outside 1 to 4 opens nothing.
  switch (map_cell_orientation_grid[cell]) {
    case 1:
      depth = lz;
      break;
    case 2:
      depth = lx;
      break;
    case 3:
      depth = 2000 - lz;
      break;
    case 4:
      depth = 2000 - lx;
      break;
    default:
      return false;
  }
  return depth >= opening.x_min && depth <= opening.x_max;
}
}  // namespace

// The map is tested at the point alone; `radius` counts only in the world query.
QvCollisionResult qv_game_effect_map_collision(VECTOR* position, int radius) {
  const int x = position->vx, y = position->vy, z = position->vz;
  const int column_value = x / 2000, row_value = z / 2000;
  // The unsigned cast lets one comparison refuse negative cells too: x -2000 gives -1, which
  // becomes 65535. Division rounds towards zero, so x from -1999 to -1 still falls in column 0,
  // with a negative lx.
  const auto column = static_cast<std::uint16_t>(column_value),
             row = static_cast<std::uint16_t>(row_value);
  if (column >= QV_MAP_GRID_SIZE || row >= QV_MAP_GRID_SIZE) return MAP_HIT;
  const int cell = row * QV_MAP_GRID_SIZE + column;
  // A stored height of 12 puts the floor at -1200. A point at -1100 is under it and hits; one at
  // -1200 lies on it and passes.
  const int floor_y = map_floor_height_grid[cell] * -100;
  if (floor_y < y) return MAP_HIT;
  const int lx = x - column_value * 2000, lz = z - row_value * 2000;
  bool opening = false;
  const std::uint8_t attribute = map_cell_attribute_grid[cell];
  if (attribute != QV_MAP_ATTRIBUTE_NONE) {
    // The sign chooses the meaning. A negative entry is a height limit: with the floor at -1200
    // and -2500 here, points above -3700 hit. Zero or more is the index of an opening record.
    const int e = map_cell_attribute_height_table[attribute];
    if (e < 0) {
      if (y < floor_y + e) return MAP_HIT;
    } else {
      opening = in_wall_opening(cell, floor_y, y, lx, lz, e);
    }
  }
  if (!opening && blocked_by_cell_kind(column, row, lx, lz)) return MAP_HIT;
  const QvEffectRecord* r = effect_state.current_record;
  switch (r == nullptr ? 0 : r->type & QV_EFFECT_COLLISION_TARGETS_MASK) {
    case QV_EFFECT_COLLISION_TARGET_ACTORS:
      return collision_query_world(x, y, z, radius, 0, 0xE1);
    case QV_EFFECT_COLLISION_TARGET_PLAYER:
      return collision_query_world(x, y, z, radius, 0, 0x71);
    case QV_EFFECT_COLLISION_TARGET_ACTORS_AND_PLAYER:
      return collision_query_world(x, y, z, radius, 0, 0x61);
    default:
      return HITS_NOBODY;
  }
}

int qv_game_effect_floor_y(const VECTOR& position) {
  const int x = position.vx, z = position.vz;
  // Accepts -1999 for the same rounding towards zero as in the collision test; off the grid the
  // floor counts as 0.
  if (x < -1999 || x > 199999 || z < -1999 || z > 199999) return 0;
  return map_floor_height_grid[(z / 2000) * QV_MAP_GRID_SIZE + x / 2000] * -100;
}

int qv_game_effect_magic_power(QvEffectRecord* record) {
  // A type of 17, which is 16 plus target 1, takes the player's magic; a null record or a type
  // without the 16 bit gets 5.
  if (record != nullptr && (record->type & QV_EFFECT_USE_PLAYER_MAGIC) != 0)
    return player_state.magic;
  return 5;
}
