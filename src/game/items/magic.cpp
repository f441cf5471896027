// src/game/items/magic.cpp: the magic table of the common file and the casting of the player's spells.
#include "src/game/items/magic.h"

#include <cstring>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"

namespace {
// Launches the player's selected spell from the camera's position and view. Four spells share one
// projectile path that finds a target, sets pitch and speed, and calls the matching spawner; the
// fire wall is placed directly on the ground instead. Camera position and rotation are copied once
// per cast and handed down, and the effect pool takes over after the spawn. The magic table is
// copied into the effect state separately.
constexpr std::uint8_t PLAYER_OWNER = 10;
constexpr QvEffectType PLAYER_SPELL =
    static_cast<QvEffectType>(QV_EFFECT_COLLISION_TARGET_ACTORS | QV_EFFECT_USE_PLAYER_MAGIC);
// Unlike the other spells, the fire wall's collision mask includes the player as well as the
// creatures.
constexpr QvEffectType PLAYER_FIRE_WALL =
    static_cast<QvEffectType>(QV_EFFECT_COLLISION_TARGET_ACTORS_AND_PLAYER | QV_EFFECT_USE_PLAYER_MAGIC);
constexpr std::uint32_t TARGET_RANGE = 20000;
constexpr int TARGET_TOLERANCE = 341;

// Holds an index within the 100 by 100 map grids.
int clamp_cell(int value) { return value < 0 ? 0 : value > 99 ? 99 : value; }

// The spell leaves 200 below and 400 ahead of the eye, 200 to the side.
VECTOR launch_point(const VECTOR& eye, const SVECTOR& view) {
  MATRIX turn{};
  matrix_set_rotation_yxz(
      SVECTOR{static_cast<std::int16_t>(-view.vx), view.vy, static_cast<std::int16_t>(-view.vz), 0},
      turn);
  // The offset is turned with the view, so side, below and ahead are relative to where the player
  // looks. Positive y points down.
  const VECTOR offset = qv::matrix_apply_rotation(turn, SVECTOR{-200, 200, 400, 0});
  return VECTOR{eye.vx + offset.vx, eye.vy + offset.vy, eye.vz + offset.vz, 0};
}

// A lightning bolt aims at a point above the creature's feet: higher under a high ceiling.
int lightning_pitch(const QvActor& target, const VECTOR& launch, int distance) {
  // The lift is subtracted from the target's height, as y grows downward. With the launch at
  // -2000, the feet at 0 and a lift of 3000, the aim point is -3000, which is 1000 above the
  // launch.
  int lift = 3000;
  if (target.cell_x < QV_MAP_GRID_SIZE && target.cell_z < QV_MAP_GRID_SIZE) {
    const std::uint8_t a =
        map_cell_attribute_grid[target.cell_z * QV_MAP_GRID_SIZE + target.cell_x];
    // Attribute 0 has no height entry, so entry a - 1 belongs to attribute a. Heights are negative
    // upward, so below -4999 means a ceiling at least 5000 up.
    if (a != 0 && map_cell_attribute_height_table[a - 1] < -4999) lift = 5000;
  }
  return vector_xz_to_angle(launch.vy + lift - target.position.vy, -distance);
}

void cast_projectile(std::uint8_t spell, const VECTOR& eye, const SVECTOR& view) {
  const VECTOR launch = launch_point(eye, view);
  int distance = 0;
  QvActor* target =
      actor_pool_find_target_in_cone(eye, view.vy, TARGET_RANGE, TARGET_TOLERANCE, &distance);
  // Stored even when null, so a target from an earlier cast does not linger.
  actor_state.player_magic_target = target;
  int pitch = view.vx, count = 0, speed = 600;
  if (spell == QV_MAGIC_LIGHTNING_BOLT) {
    speed = 800;
    if (target != nullptr) {
      pitch = lightning_pitch(*target, launch, distance);
      // The bolt covers 800 a step, so a distance of 12000 gives 15 steps. Without a target it
      // gets a fixed 20 steps, or 16000.
      count = distance / 800;
    } else {
      pitch = -128;
      count = 20;
    }
  } else if (spell == QV_MAGIC_WIND_CUTTER) {
    speed = 800;
  }
  SVECTOR step{};
  pitch_yaw_to_forward_vector(SVECTOR{static_cast<std::int16_t>(pitch), view.vy, view.vz, 0}, step);
  // The forward vector is scaled by 4096, so this multiply and shift leaves a step whose length is
  // the speed.
  vector3s_scale_shift12(static_cast<std::int16_t>(speed), step);
  switch (spell) {
    case QV_MAGIC_LIGHTNING_BOLT:
      effect_spawn_lightning_bolt(PLAYER_OWNER, PLAYER_SPELL, launch, step, Normal, count,
                                  QV_EFFECT_SOUND_PLAY);
      break;
    case QV_MAGIC_FIRE_BALL:
      effect_spawn_fire_ball(PLAYER_OWNER, PLAYER_SPELL, launch, step);
      break;
    case QV_MAGIC_WIND_CUTTER:
      effect_spawn_wind_cutter(PLAYER_OWNER, PLAYER_SPELL, launch, step, QV_EFFECT_SOUND_PLAY);
      break;
    default:
      // Light needle is the only other spell the caller passes in.
      effect_spawn_light_needle(PLAYER_OWNER, PLAYER_SPELL, launch, step, view,
                                QV_EFFECT_SOUND_PLAY);
      break;
  }
}

// The wall stands on the creature in view, else 6000 ahead on the floor of that cell.
void cast_fire_wall(const VECTOR& eye, const SVECTOR& view) {
  int distance = 0;
  const QvActor* target =
      actor_pool_find_target_in_cone(eye, view.vy, TARGET_RANGE, TARGET_TOLERANCE, &distance);
  VECTOR at{};
  if (target != nullptr) {
    at = target->position;
  } else {
    at.vx = eye.vx - ((qv::angle_sine(view.vy) * 6000) >> 12);
    at.vz = eye.vz + ((qv::angle_cosine(view.vy) * 6000) >> 12);
    // Only the grid lookup is clamped; the wall's own x and z stay as computed, even beyond the
    // map edge.
    const int column = clamp_cell(at.vx / 2000), row = clamp_cell(at.vz / 2000);
    // Grid heights are in units of 100 upward, so a value of 15 becomes y -1500.
    at.vy = map_floor_height_grid[row * QV_MAP_GRID_SIZE + column] * -100;
  }
  effect_spawn_fire_wall(PLAYER_OWNER, PLAYER_FIRE_WALL, at, view, QV_EFFECT_GROUND_BRANCH_ROOT);
}
}  // namespace

void magic_load_records(const QvMagicTable* table) {
  // The learned flags are part of the records, so loading overwrites them too.
  std::memcpy(&effect_state.magic, table, sizeof(QvMagicTable));
}

void qv_game_magic_cast() {
  const std::uint8_t spell = player_state.selected_magic_id;
  const VECTOR eye = player_state.camera_position;
  const SVECTOR view = player_state.camera_rotation;
  switch (spell) {
    case QV_MAGIC_LIGHTNING_BOLT:
    case QV_MAGIC_FIRE_BALL:
    case QV_MAGIC_WIND_CUTTER:
    case QV_MAGIC_LIGHT_NEEDLE:
      cast_projectile(spell, eye, view);
      break;
    case QV_MAGIC_FIRE_WALL:
      cast_fire_wall(eye, view);
      break;
    default:
      break;  // healing to bless take effect from the magic menu
  }
}
