// src/game/effects/effect_hazards.cpp: the swinging and orbiting hazards and the floor deformation's lines.
#include "src/game/effects/effect_update.h"

#include <cstdlib>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Steps the swinging and orbiting hazards and writes moving floor heights into the map grid. Both
// hazards work on effect_state.current_record and current_magic, which the pool pass sets before
// each step, and keep their motion in the record from one update to the next. Each tests one point
// through hazard_touch, which also deals the damage. A phase above 1 ends the swing or orbit and
// leaves the rise. The floor lines need no current record: they read a segment and write its
// cells.
SVECTOR effect_swing_probe_offsets[2] = {{0, 2500, 0, 0}, {0, 4900, 0, 0}};

QvFloorDeformSegment floor_deform_segments[QV_FLOOR_DEFORM_SEGMENT_COUNT] = {
    {65, 80, 1, 0, 2, 0, 100},   {61, 73, 0, 255, 2, 0, 100}, {75, 56, 1, 0, 3, 0, 100},
    {37, 27, 0, 255, 3, 0, 100}, {32, 82, 0, 1, 12, 0, 100},
};

void effect_dispatch_reset_module_state() { qv::restore_initial_value(effect_swing_probe_offsets); }
void effect_update_reset_module_state() { qv::restore_initial_value(floor_deform_segments); }

namespace {
constexpr int FLOOR_DEFORM_SOUND = 4;
const QvMagicRecord no_magic{};

// A kind outside the magic table has a null current_magic; the empty record then stands in, so
// callers can read damage and sounds without a check.
const QvMagicRecord& current_magic() {
  return effect_state.current_magic != nullptr ? *effect_state.current_magic : no_magic;
}

// A hazard's touch: the local player or a creature is hit; true when it met anything.
bool hazard_touch(QvEffectRecord& r, VECTOR& point, int radius) {
  const QvMagicRecord& m = current_magic();
  const QvCollisionResult c = effect_map_collision(&point, radius);
  // Both damage calls take the components in the order 0, 2, 1, not in array order.
  const std::uint16_t* k = m.damage_components;
  if (c.kind == QvCollisionKind::Player) player_apply_damage(k[0], k[2], k[1], QV_PLAYER_STATUS_NONE, 0, 0, 4096, r.id);
  if (c.kind == QvCollisionKind::Actor) actor_apply_damage(c.detail, 0, k[0], k[2], k[1], 0, 0, 5000, r.type);
  return collision_met(c);
}
}  // namespace

// Phase 0 swings on, phase 1 swings until the bottom is reached, and phases 10 to `limit` rise by
// 60 an update. A limit of 40 gives 31 steps, or 1860 units; after that the hazard rests.
void effect_update_swinging_hazard(SVECTOR* probe, std::uint8_t limit) {
  QvEffectRecord& r = *effect_state.current_record;
  if (r.phase > 1) {
    if (r.phase >= 10 && r.phase <= limit) {
      r.position.vy = qv::wrap_add(r.position.vy, -60);
      ++r.phase;
    }
    return;
  }
  MATRIX yaw{}, pitch{}, turn{};
  matrix_set_rotation_y(r.rotation.vy, yaw);
  matrix_set_rotation_x(r.rotation.vx, pitch);
  qv::matrix_multiply_rotation(yaw, pitch, turn);
  const VECTOR offset = qv::matrix_apply_rotation(turn, *probe);
  VECTOR tip{qv::wrap_add(r.position.vx, offset.vx), qv::wrap_add(r.position.vy, offset.vy),
             qv::wrap_add(r.position.vz, offset.vz), 0};
  // Must come before the pendulum step, which reads the turned velocity in the same update.
  if (hazard_touch(r, tip, 120)) r.pitch_velocity = static_cast<std::int16_t>(-r.pitch_velocity);
  if (r.sound_played == QV_AUDIO_NOT_PLAYED && qv::random_next() <= 8191)
    r.sound_played = audio_play_spatial_range(current_magic().sounds[0], tip, 127, 3000, 14000);

  const int a = r.rotation.vx;
  int v = r.pitch_velocity, n;
  // Past 511 either way the angle is set to 502 on that side and the velocity to 10 towards the
  // bottom. Within the limits the velocity changes by 10 towards the bottom: angle 300 with
  // velocity -40 becomes -50, and the angle 250.
  if (a > 511) {
    v = -10;
    n = 502;
  } else if (a < -511) {
    v = 10;
    n = -502;
  } else {
    v = a > 0 ? v - 10 : v + 10;
    n = a + v;
  }
  r.pitch_velocity = static_cast<std::int16_t>(v);
  // False when the step crosses the bottom or touches it: angle 30 with velocity -40 gives -50 and
  // a new angle of -20.
  const bool same_side = (a > 0 && n > 0) || (a < 0 && n < 0);
  if (!same_side) {
    if (r.phase == 1) {
      r.phase = 10;  // released: it stops at the bottom
      n = 0;
    } else {
      r.sound_played = QV_AUDIO_NOT_PLAYED;  // the next swing sounds again
    }
  }
  r.rotation.vx = static_cast<std::int16_t>(n);
}

void qv_game_effect_update_orbiting_projectile(int radius, std::uint8_t limit) {
  QvEffectRecord& r = *effect_state.current_record;
  if (r.phase > 1) {
    // Rising starts at phase 2 here, not at 10 as for the swinging hazard.
    if (r.phase <= limit) {
      r.position.vy = qv::wrap_add(r.position.vy, -60);
      ++r.phase;
    }
    return;
  }
  const int angle = r.orbit_angle;
  // The centre holds x and z divided by 256, so they are scaled back; its y is whole. The doubled
  // angle below makes the height go up and down twice in one turn.
  r.position.vx = r.orbit_center.vx * 256 + ((qv::angle_sine(angle) * radius) >> 12);
  r.position.vz = r.orbit_center.vz * 256 + ((qv::angle_cosine(angle) * radius) >> 12);
  r.position.vy = r.orbit_center.vy + (qv::angle_sine(2 * angle) >> 2);
  // 64 of 4096 an update makes one turn in 64 updates.
  r.orbit_angle = static_cast<std::uint16_t>((angle + 64) & 4095);
  hazard_touch(r, r.position, 150);
  // The sound may start again only after the hazard has been 5000 or more from the camera.
  if (r.sound_played != QV_AUDIO_NOT_PLAYED) {
    const VECTOR& eye = player_state.camera_position;
    if (fixed_vector3_length(r.position.vx - eye.vx, r.position.vy - eye.vy,
                             r.position.vz - eye.vz) >= 5000)
      r.sound_played = QV_AUDIO_NOT_PLAYED;
  } else if (qv::random_next() <= 8191) {
    r.sound_played =
        audio_play_spatial_range(current_magic().sounds[0], r.position, 127, 5000, 14000);
  }
}

const QvFloorDeformSegment& effect_floor_deform_segment(int n) {
  return floor_deform_segments[n >= 0 && n < QV_FLOOR_DEFORM_SEGMENT_COUNT ? n : 0];
}

void qv_game_effect_floor_deform_line(int segment, int progress, int step) {
  // The unsigned cast refuses negative segments as well.
  if (static_cast<unsigned>(segment) >= QV_FLOOR_DEFORM_SEGMENT_COUNT) return;
  const QvFloorDeformSegment& s = floor_deform_segments[segment];
  std::uint8_t column = s.column, row = s.row;
  int a = progress;
  for (int i = 0; i < s.cell_count; ++i) {
    const int h = a < 0 ? 0 : a > 4096 ? 4096 : a;
    // The window is as wide as the distance between neighbouring cells, so at most one cell of the
    // segment sounds in a call. A step of 0 leaves it empty.
    if (a >= 3900 && a <= 4096 && a < 3900 + std::abs(step)) {
      const VECTOR at{column * 2000 + 1000, s.end_height * -100, row * 2000 + 1000, 0};
      audio_play_spatial_default_range(gameplay_sound_refs[FLOOR_DEFORM_SOUND], at, 127);
    }
    if (column < QV_MAP_GRID_SIZE && row < QV_MAP_GRID_SIZE) {
      std::uint8_t& height = map_floor_height_grid[row * QV_MAP_GRID_SIZE + column];
      // With heights 0 and 100, h 2048 gives 50. The clamp on h keeps a cell that is still
      // waiting, or already done, at its end height.
      const auto now =
          static_cast<std::uint8_t>(s.start_height + (((s.end_height - s.start_height) * h) >> 12));
      if (height != now) map_grids_changed();
      height = now;
    }
    // The byte wraps, so a step of 255 goes back by one: 73 becomes 72.
    column = static_cast<std::uint8_t>(column + s.column_step);
    row = static_cast<std::uint8_t>(row + s.row_step);
    // Each further cell has its own progress: 2000 with a step of -500 gives 2000, 1500, 1000.
    a += step;
  }
}
