// src/game/player/player.cpp: the player's record, movement on the cell map and position.
#include "src/game/player/player.h"

#include <algorithm>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_game.h"
#include "port/ext/online/online.h"
#include "port/ext/online/online_players.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/render/render.h"
#include "src/lib/fixed_math.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

// Holds the one global player record and moves it over a 100 by 100 grid of cells, each 2000 units
// wide. A horizontal move tests objects first, then the grid one axis at a time, then the
// half-open cells, and keeps map_cell in step with the position. The vertical update finds the
// floor through map_cell, moves foot_height to it and derives the camera height. Code that sets
// the position directly has to sync it to the map afterwards, since the other steps rely on
// map_cell. The distance queries measure from the same record, or from other players' positions
// converted to the same units.
QvPlayerState player_state;
VECTOR player_position_snapshot;
SVECTOR player_rotation_snapshot;

namespace {
constexpr int CELL = 2000;
constexpr std::uint32_t PLAYER_BLOCKING_MASK = 2177;
// Collision values of the four half cells.
constexpr std::uint8_t HALF_X_GE_Z = 2;
// The open half is the one where the offsets inside the cell add up to 2000 or less; beyond that
// line the cell is solid.
constexpr std::uint8_t HALF_SUM_LE_SIZE = 3;
constexpr std::uint8_t HALF_Z_GE_X = 4;
constexpr std::uint8_t HALF_SUM_GE_SIZE = 5;

// cell_index makes no check of its own, so this has to pass before a computed row or column
// reaches a grid.
bool on_map(int row, int column) { return row >= 0 && row < 100 && column >= 0 && column < 100; }
int cell_index(int row, int column) { return column + row * 100; }
// Heights count upward in steps of 100 while world y grows downward, hence the minus: a grid value
// of 5 gives y -500.
int floor_of(int row, int column) { return map_floor_height_grid[cell_index(row, column)] * -100; }
int absolute(int v) { return v < 0 ? -v : v; }
}  // namespace

void player_core_reset_module_state() {
  qv::restore_initial_value(player_state);
  qv::restore_initial_value(player_position_snapshot);
  qv::restore_initial_value(player_rotation_snapshot);
  qv::restore_initial_value(player_level_growth_table);
}

// Returns 1 on each path, even when nothing moved, so the result does not tell a caller that the
// way was blocked. Angles have 4096 units to a turn, and angle 0 heads towards positive z.
int qv_game_player_move_horizontal(std::int32_t angle, std::int32_t distance) {
  QvPlayerState& p = player_state;
  // The start cell is taken before anything moves, because the half-cell steps at the end need it
  // after map_cell has changed.
  const int z0 = p.camera_position.vz / CELL;
  const int x0 = p.camera_position.vx / CELL;
  // Sine and cosine are scaled by 4096, so the shift by 12 brings the product back to units: a
  // quarter turn (1024) with distance 180 gives -4096 * 180 >> 12 = -180.
  int dx = qv::wrap32(-std::int64_t{qv::angle_sine(angle)} * distance) >> 12;
  int dz = qv::wrap32(std::int64_t{qv::angle_cosine(angle)} * distance) >> 12;
  int nx = qv::wrap_add(p.camera_position.vx, dx);
  int nz = qv::wrap_add(p.camera_position.vz, dz);

  // Each axis is kept or dropped separately. The sign is tested before the division because -5 /
  // 2000 is 0 and would pass for row 0.
  if (!qv::host_play_overrides()->walls_block) {
    // Noclip still keeps the player on the map, so a save made there stays valid.
    if (nz >= 0 && nz / CELL < 100) {
      p.camera_position.vz = nz;
      p.motion_state.map_cell.z = static_cast<std::uint8_t>(nz / CELL);
    }
    if (nx >= 0 && nx / CELL < 100) {
      p.camera_position.vx = nx;
      p.motion_state.map_cell.x = static_cast<std::uint8_t>(nx / CELL);
    }
    return 1;
  }

  // Objects are tested at the wanted position, before the record is written, so a terrain hit can
  // leave with the player unmoved.
  const QvCollisionKind kind = collision_query_world(nx, p.foot_height, nz, 800, 1700, PLAYER_BLOCKING_MASK).kind;
  if (kind == QvCollisionKind::Terrain) return 1;
  if (kind != QvCollisionKind::None) {
    // The heading from the player to the object that was hit; the z difference is passed negated,
    // as the angle helper is used in the cone test too.
    const int a = vector_xz_to_angle(static_cast<std::int16_t>(collision_target.position.vx - p.camera_position.vx),
                                     static_cast<std::int16_t>(p.camera_position.vz - collision_target.position.vz));
    const bool side = angle_mod_delta_le_half_turn(angle, a);
    // 2048 would point straight back from the object to the player. The choice turns that by 64
    // units to one side, so the player slips round the object: with a = 1000 the result is 2984 or
    // 3112, around 3048.
    const int q = (a + 1984 + (side ? 0 : 128)) & 0xFFF;
    // The player is put on a circle 900 beyond the object's radius, 100 more than the 800 given to
    // the query.
    const int r = collision_target.radius + 900;
    // 32-bit products that wrap, as on the console, whatever radius the target holds.
    nz = qv::wrap_add(
        collision_target.position.vz,
        static_cast<std::int16_t>(qv::wrap32(std::int64_t{qv::angle_cosine(q)} * r) >> 12));
    // Multiplying by 16 and shifting by 16 keeps the same signed 16 bits as the cast in the z
    // line: -4096 * 1000 * 16 >> 16 is -1000.
    nx = qv::wrap_add(collision_target.position.vx,
                      qv::wrap32(-std::int64_t{qv::angle_sine(q)} * r * 16) >> 16);
    // The step is measured again because the diagonal slide below compares the sizes of dx and dz.
    dx = nx - p.camera_position.vx;
    dz = nz - p.camera_position.vz;
    // If the place beside the object is taken as well, the whole move is dropped.
    if (collision_met(collision_query_world(nx, p.foot_height, nz, 800, 1700, PLAYER_BLOCKING_MASK))) return 1;
  }

  // Walls, axis by axis.
  int row = p.motion_state.map_cell.z;
  int column = p.motion_state.map_cell.x;
  // Zero in the collision grid is solid. A floor may lie at most 699 above the feet, and drops
  // have no limit: from foot -500 a floor at -1100 passes and one at -1200 does not. The range
  // tests come first so that the grid is never indexed outside the map.
  if (nz >= 0 && nz / CELL < 100 && on_map(nz / CELL, column) &&
      map_collision_grid[cell_index(nz / CELL, column)] != 0 && floor_of(nz / CELL, column) - p.foot_height >= -699) {
    p.camera_position.vz = nz;
    row = nz / CELL;
  }
  // Uses the row the z step just settled, so the cell checked is the one the player would really
  // enter. A blocked axis keeps its old coordinate, which makes the player glide along a wall.
  if (nx >= 0 && nx / CELL < 100 && on_map(row, nx / CELL) &&
      map_collision_grid[cell_index(row, nx / CELL)] != 0 && floor_of(row, nx / CELL) - p.foot_height >= -699) {
    p.camera_position.vx = nx;
    column = nx / CELL;
  }
  p.motion_state.map_cell = {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};

  const std::uint8_t start_kind = on_map(z0, x0) ? map_collision_grid[cell_index(z0, x0)] : 0;
  // Only the four half-cell kinds need the steps below; for other start cells the axis tests have
  // settled the move.
  if (start_kind < HALF_X_GE_Z || start_kind > HALF_SUM_GE_SIZE) return 1;

  // Half-cell correction while still in the start cell.
  if (row == z0 && column == x0) {
    int& x = p.camera_position.vx;
    int& z = p.camera_position.vz;
    // Offsets inside the cell, from 0 to 1999, compared with the cell's diagonal.
    const int fx = x % CELL;
    const int fz = z % CELL;
    if (start_kind == HALF_X_GE_Z && fx < fz) {
      // Half of the excess is taken off one axis and given to the other, which leads back to the
      // diagonal: offsets x 900, z 1000 become 950 and 950.
      const int d = static_cast<int>(static_cast<unsigned>(fz - fx) >> 1);
      z -= d, x += d;
    } else if (start_kind == HALF_SUM_LE_SIZE && fx + fz > CELL) {
      // Here both axes give way, since the edge is the line where the offsets add up to 2000: 1200
      // and 900 exceed it by 100 and become 1150 and 850.
      const int d = static_cast<int>(static_cast<unsigned>(fx + fz - CELL) >> 1);
      z -= d, x -= d;
    } else if (start_kind == HALF_Z_GE_X && fz < fx) {
      const int d = static_cast<int>(static_cast<unsigned>(fx - fz) >> 1);
      z += d, x -= d;
    } else if (start_kind == HALF_SUM_GE_SIZE && fx + fz < CELL) {
      // The reverse case, where both axes grow: 900 and 1000 fall short by 100 and become 950 and
      // 1050.
      const int d = static_cast<int>(static_cast<unsigned>(CELL - fx - fz) >> 1);
      z += d, x += d;
    }
    p.motion_state.map_cell = {static_cast<std::uint8_t>(z / CELL), static_cast<std::uint8_t>(x / CELL)};
  }

  // The target's full cell: a free one ends the move.
  const int target_row = nz >= 0 ? nz / CELL : -1;
  // Negative targets are marked -1 by hand, because integer division rounds towards zero and would
  // place them in column 0.
  const int target_column = nx >= 0 ? nx / CELL : -1;
  if (on_map(target_row, target_column) && map_collision_grid[cell_index(target_row, target_column)] != 0) return 1;

  // Diagonal slide along the half cell's edge.
  const int s = (distance * 2896) >> 12;
  // 2896 / 4096 is about 0.707, the share of a 45 degree step on each axis. The shift rounds down,
  // so distance 180 gives 127 one way and -128 the other.
  const int sn = (-distance * 2896) >> 12;
  // Only the sizes matter here: the longer axis decides which way along the edge the player
  // slides.
  const int adz = absolute(dz);
  const int adx = absolute(dx);
  const std::uint8_t here =
      map_collision_grid[cell_index(p.motion_state.map_cell.z, p.motion_state.map_cell.x)];
  int step_z = adz;
  int step_x = adx;
  // On the edge where x equals z both axes step with the same sign; on the edge where they add up
  // to 2000 the signs are opposite. With HALF_X_GE_Z, dx -60 and dz 170, z is the longer axis and
  // both steps are positive.
  switch (here) {
    case HALF_X_GE_Z:
      step_z = step_x = adz < adx ? sn : s;
      break;
    case HALF_SUM_LE_SIZE:
      step_z = adz < adx ? sn : s;
      step_x = adz < adx ? s : sn;
      break;
    case HALF_Z_GE_X:
      step_z = step_x = adx < adz ? sn : s;
      break;
    case HALF_SUM_GE_SIZE:
      step_z = adx >= adz ? s : sn;
      step_x = adx >= adz ? sn : s;
      break;
    default:
      break;
  }
  const int sz = p.camera_position.vz + step_z;
  const int sx = p.camera_position.vx + step_x;
  // Both axes are taken together or not at all, so the slide cannot leave the edge's direction.
  if (sz >= 0 && sx >= 0 && on_map(sz / CELL, sx / CELL) && map_collision_grid[cell_index(sz / CELL, sx / CELL)] != 0) {
    p.camera_position.vz = sz;
    p.camera_position.vx = sx;
    p.motion_state.map_cell = {static_cast<std::uint8_t>(sz / CELL), static_cast<std::uint8_t>(sx / CELL)};
  }
  return 1;
}

// World y grows downward, so a smaller value is higher. With fly on, even the camera height is
// left alone.
void qv_game_player_update_vertical_motion() {
  QvPlayerState& p = player_state;
  if (qv::host_play_overrides()->fly) return;
  // map_cell is made of bytes that can hold up to 255, so it is clamped before it indexes the
  // grids.
  const int row = p.motion_state.map_cell.z < 100 ? p.motion_state.map_cell.z : 99;
  const int column = p.motion_state.map_cell.x < 100 ? p.motion_state.map_cell.x : 99;
  const int cell = cell_index(row, column);
  const int floor = map_floor_height_grid[cell] * -100;
  bool hover = false;
  // A player already dying must not start a second death.
  if (p.update_state != QV_PLAYER_UPDATE_DYING) {
    const bool can_die = qv::host_play_overrides()->hurts;
    // True when the feet are more than 3000 above the cell's floor, so death begins on entering
    // the cell and not on landing: foot -5000 over floor -1900 gives -3100.
    if (p.foot_height - floor <= -3001) {
      // Over a bottomless pit the feather boots suppress both the death and the fall.
      if (p.equipped_leg_armor_id == QV_ITEM_FEATHER_BOOTS && map_cell_attribute_grid[cell] == QV_MAP_ATTRIBUTE_BOTTOMLESS_PIT)
        hover = true;
      else if (can_die)
        player_death_begin();
    } else if (map_floor_height_grid[cell] <= 69 && map_cell_attribute_grid[cell] == QV_MAP_ATTRIBUTE_52 && can_die) {
      player_death_begin();
    }
  }
  // While hovering, foot_height and the vertical state are held; the camera line at the end still
  // runs.
  if (!hover) {
    if (p.vertical_state == QV_PLAYER_VERTICAL_GROUNDED) {
      if (floor < p.foot_height) {
        // The new state is handled by the next block in this same call, so the climb starts
        // without a lost update.
        p.vertical_state = QV_PLAYER_VERTICAL_STEP_UP;
        // A rise of 600 takes three updates from -300 and eight from -100. The slow start can
        // climb 1050 before its speed runs out, which is more than one step needs.
        p.vertical_velocity = p.motion_state.movement_speed >= 181 ? -300 : -100;
      } else if (floor > p.foot_height) {
        p.vertical_state = QV_PLAYER_VERTICAL_FALLING;
        p.vertical_velocity = 0;
      }
    }
    if (p.vertical_state == QV_PLAYER_VERTICAL_STEP_UP) {
      p.foot_height = qv::wrap_add(p.foot_height, p.vertical_velocity);
      p.vertical_velocity = static_cast<std::int16_t>(p.vertical_velocity + 5);
      if (p.foot_height <= floor) {
        p.foot_height = floor;
        p.vertical_state = QV_PLAYER_VERTICAL_GROUNDED;
      }
    } else if (p.vertical_state == QV_PLAYER_VERTICAL_FALLING) {
      // The speed is added before it grows, so the first update of a fall does not move the feet.
      p.foot_height = qv::wrap_add(p.foot_height, p.vertical_velocity);
      p.vertical_velocity = static_cast<std::int16_t>(p.vertical_velocity + 40);
      // The feet sink more than 100 below the floor before they are set back on it. From -600 to a
      // floor at -500 they pass -560 and -480, reach -360, and then snap to -500.
      if (p.foot_height > floor + 100) {
        p.foot_height = floor;
        p.vertical_state = QV_PLAYER_VERTICAL_GROUNDED;
      }
    }
  }
  // The eye sits 1500 above the feet; the bob moves only the camera, never foot_height.
  p.camera_position.vy = qv::wrap_add(p.foot_height, p.view_bob_offset - 1500);
}

void qv_game_player_update_view_bob() {
  QvPlayerState& p = player_state;
  if (p.vertical_state != QV_PLAYER_VERTICAL_GROUNDED) return;
  // The phase wraps at 4096, one full swing: speed 128 adds 256, so a swing takes 16 updates. At
  // speed 0 the bob stays where it was.
  p.view_bob_phase = static_cast<std::uint16_t>((p.view_bob_phase + 2 * p.motion_state.movement_speed) & 0xFFF);
  p.view_bob_offset = static_cast<std::int16_t>(qv::angle_sine(p.view_bob_phase) >> 6);
}

// Places the player on the floor at once, with no step or fall, and clears what belonged to the
// earlier position.
void qv_game_player_sync_position_to_map() {
  QvPlayerState& p = player_state;
  // A position from a save, a peer or a mod is kept on the map before it picks a cell.
  if (p.camera_position.vx < 0 || p.camera_position.vx >= 100 * CELL) p.camera_position.vx = p.camera_position.vx < 0 ? 0 : 100 * CELL - 1;
  if (p.camera_position.vz < 0 || p.camera_position.vz >= 100 * CELL) p.camera_position.vz = p.camera_position.vz < 0 ? 0 : 100 * CELL - 1;
  const int column = p.camera_position.vx / CELL;
  const int row = p.camera_position.vz / CELL;
  p.motion_state.map_cell = {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
  p.equipment_effect_ticks = 0;
  p.allow_near_actor_spawn = QV_ACTOR_NEAR_SPAWN_ALLOWED;
  p.foot_height = floor_of(row, column);
  p.camera_position.vy = p.foot_height + p.view_bob_offset - 1500;
  player_clear_motion();
  // The column goes first here, the opposite of cell_index. Nothing is taken back for a cell held
  // earlier.
  collision_adjust_cell_occupancy(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row), 1);
  game_graphics_runtime.hud_brightness = 86;
  p.vertical_state = QV_PLAYER_VERTICAL_GROUNDED;
  p.vertical_velocity = 0;
}

// Leaves map_cell alone on purpose of order: the sync above sets it just before calling this.
void qv_game_player_clear_motion() {
  QvPlayerMotionState& m = player_state.motion_state;
  m.strafe_velocity = m.forward_velocity = 0;
  m.movement_speed = 0;
  m.yaw_step = m.pitch_step = 0;
}

QvMapAttribute qv_game_player_current_map_attribute() {
  const QvMapCellCoordinates c = player_state.motion_state.map_cell;
  if (c.z >= 100 || c.x >= 100) return QV_MAP_ATTRIBUTE_00;
  return map_cell_attribute_grid[cell_index(c.z, c.x)];
}

void player_get_floor_position(VECTOR& out) {
  out = {player_state.camera_position.vx, player_state.foot_height, player_state.camera_position.vz, 0};
}

namespace {
int distance_from(std::int32_t px, std::int32_t pz, std::int32_t foot, std::int32_t x, std::int32_t y, std::int32_t z,
                  std::int32_t range, std::int32_t height) {
  // Taken in 64 bits: another player's reported position may lie anywhere in 32 bits.
  const std::int64_t ddx = std::int64_t{px} - x;
  // The square test comes first, so both differences fit in 32 bits by the time the length is
  // taken.
  const std::int64_t ddz = std::int64_t{pz} - z;
  if (ddx < -std::int64_t{range} || ddx > range || ddz < -std::int64_t{range} || ddz > range) return -1;
  if (y != 65535) {
    const std::int64_t h = height >> 1;
    // Compares the middle of the player's 1700 high body with the middle of the target's span.
    // With foot 0, y 0 and height 1000, dy is -350 and the limit 1350, so they overlap; with y
    // -2000, dy is 1650 and they do not.
    const std::int64_t dy = std::int64_t{foot} + h - y - 850;
    if (dy < -h - 850 || dy > h + 850) return -1;
  }
  const int length = fixed_vector2_length(static_cast<int>(ddx), static_cast<int>(ddz));
  // The corners of the square lie beyond the range: 900 by 900 passes a range of 1000 above but is
  // about 1272 long.
  return length > range ? -1 : length;
}
}  // namespace

int qv_game_player_distance_to_point(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
                                     std::int32_t height) {
  // A downed player counts as out of reach for whatever asks through this query.
  if (qv::coop_player_down()) return -1;
  return distance_from(player_state.camera_position.vx, player_state.camera_position.vz, player_state.foot_height, x,
                       y, z, range, height);
}

int qv_game_player_other_distance_to_point(const QvOtherPlayer& other, std::int32_t x, std::int32_t y,
                                           std::int32_t z, std::int32_t range, std::int32_t height) {
  return distance_from(other.camera_position.vx, other.camera_position.vz, other.foot_height, x, y, z, range,
                       height);
}

int player_distance_to_point_in_cone(const VECTOR* point, int facing, int range, int half_angle) {
  // Passing 65535 and height 0 makes this a flat distance.
  const int d = player_distance_to_point(point->vx, 65535, point->vz, range, 0);
  if (d == -1) return -1;
  // The bearing of the player as seen from the point, relative to facing. Folding at 2048 makes
  // left and right alike: bearing 4000 with facing 100 gives 3900, then 196.
  int a = (vector_xz_to_angle(player_state.camera_position.vx - point->vx,
                              point->vz - player_state.camera_position.vz) - facing) & 0xFFF;
  if (a > 2048) a = 4096 - a;
  return a > half_angle ? -1 : d;
}

int player_others_from_room(const qv::OnlinePlayer* room, int count, QvOtherPlayer* out, int capacity) {
  // A position from a peer may be anything: one that is no number or lies off the map is left out.
  const auto units = [](float cells, std::int32_t& result) {
    const double u = static_cast<double>(cells) * 2000.0;
    // Written as a negated test so that a NaN, which fails each comparison, is refused too. Values
    // just below 0 are accepted because the cast turns them into 0.
    if (!(u > -1.0 && u < 200000.0)) return false;
    result = static_cast<std::int32_t>(u);
    return true;
  };
  int written = 0;
  for (int i = 0; i < count && written < capacity; ++i) {
    std::int32_t x = 0, z = 0;
    if (!units(room[i].x, x) || !units(room[i].z, z)) continue;
    const auto id = static_cast<std::uint32_t>(room[i].peer);
    // The peer reports only its ground height, so the camera height is derived without any bob.
    // Skipped entries use up no output slot.
    out[written++] = {id, {x, room[i].ground - 1500, z, 0}, room[i].ground};
  }
  return written;
}

int player_others_on_floor(QvOtherPlayer* out, int capacity) {
  const std::vector<qv::OnlinePlayer> room = qv::online_players_on_floor(player_state.progress_state.current_floor);
  // The list is cut to three before the map test, so a player left out there is not replaced by a
  // fourth.
  const int count = std::min(static_cast<int>(room.size()), QV_OTHER_PLAYER_CAPACITY);
  return player_others_from_room(room.data(), count, out, capacity);
}

std::uint32_t qv_game_player_other_id(std::uint64_t index) {
  QvOtherPlayer others[QV_OTHER_PLAYER_CAPACITY];
  const int count = player_others_on_floor(others, QV_OTHER_PLAYER_CAPACITY);
  // 0 stands for no such player; the unsigned index also turns a negative argument into one that
  // is too large.
  return index < static_cast<std::uint64_t>(count) ? others[index].id : 0;
}

// The view offset is added only in the copy, so the record's own rotation stays unchanged. Both
// pointers must be valid.
void player_update_transform_snapshot(VECTOR* position, SVECTOR* rotation) {
  const QvPlayerState& p = player_state;
  *position = p.camera_position;
  *rotation = {static_cast<std::int16_t>(p.camera_rotation.vx + p.view_rotation_offset.vx),
               static_cast<std::int16_t>(p.camera_rotation.vy + p.view_rotation_offset.vy),
               static_cast<std::int16_t>(p.camera_rotation.vz + p.view_rotation_offset.vz), p.camera_rotation.pad};
}

void qv_game_game_initialize_session() {
  QvPlayerState& p = player_state;
  p.camera_rotation = {0, 0, 0, 0};
  // Column 15, row 2. The height and map_cell are not worked out here; the sync to the map does
  // that.
  p.camera_position = {31000, 0, 4000, 0};
  // The 49152 byte buffer is taken from the arena here; starting a new game does not repeat this
  // step.
  p.weapon_model_buffer = memory_allocate(&memory_arena, 0xC000);
  game_state_initialize();
  p.update_state = QV_PLAYER_UPDATE_NORMAL;
  p.audio_effects_enabled = p.audio_music_enabled = p.hud_gauges_enabled = p.compass_enabled = QV_PLAYER_OPTION_ON;
}

// Unlike the session start, this sets neither the four options nor update_state itself.
void qv_game_game_state_start_new() {
  player_state.camera_rotation = {0, 0, 0, 0};
  player_state.camera_position = {31000, 0, 4000, 0};
  game_state_initialize();
}
