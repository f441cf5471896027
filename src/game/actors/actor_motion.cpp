// src/game/actors/actor_motion.cpp: the current creature's jumps and charges, drifting in the air, and the
// vertical step after each action update (steps up, falls, jump arcs and landings).
#include <initializer_list>

#include "port/ext/coop/coop.h"
#include "port/ext/settings/settings_globals.h"
#include "src/game/actors/actor_behaviour.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Splits airborne movement in two: the action updates handle the horizontal part and the
// animation, while actor_update_vertical_step moves the creature up or down according to
// vertical_state. That state is the link between them: a launch sets it, landing clears it, and
// the jump action waits for the change before it ends. Negative y is up, so a jump starts with a
// negative velocity and each free step adds 20 to it. Moves are tested at the new position before
// they are written, except in plain falls and steps up, which compare only with the floor height.
constexpr std::uint32_t AIRBORNE_FLAGS = 0x8060;
constexpr int HIGH_CEILING = -4999;
constexpr std::uint16_t JUMP_SWING_PHASE = 3400;

QvActor& actor() { return *actor_state.current_actor; }
const QvActorDefinition& definition() { return *actor_state.current_definition; }

QvCollisionKind query_kind(std::int32_t x, std::int32_t y, std::int32_t z) {
  const QvActorDefinition& d = definition();
  return collision_query_world(x, y, z, d.collision_radius, d.collision_height, AIRBORNE_FLAGS).kind;
}

bool blocked(std::int32_t x, std::int32_t y, std::int32_t z) {
  return query_kind(x, y, z) != QvCollisionKind::None;
}

// Sends the creature up again without touching vertical_state, so the jump goes on. The phase
// restarts, which means an attack still pending has to wait for its swing phase again.
void bounce() {
  actor().vertical_velocity = -120;
  actor().animation_phase = 0;
}

// Snaps to the floor height so that no overshoot remains. Clearing vertical_state is also what
// lets the last stage of actor_update_jump finish.
void land_on_floor() {
  QvActor& a = actor();
  a.position.vy = map_floor_height_at_position(&a.position);
  a.vertical_state = QV_ACTOR_VERTICAL_NONE;
  a.vertical_velocity = 0;
}

// One vertical step of a jump. Only a free position is taken; a ceiling turns the velocity
// downward and a body causes a bounce, both without moving this time. From -220 the rise lasts 11
// free steps and totals 1320.
void jump_step() {
  QvActor& a = actor();
  const std::int32_t next = qv::wrap_add(a.position.vy, a.vertical_velocity);
  const QvCollisionResult hit =
      collision_query_world(a.position.vx, next, a.position.vz, definition().collision_radius,
                            definition().collision_height, AIRBORNE_FLAGS);
  switch (hit.kind) {
    case QvCollisionKind::None:
      a.position.vy = next;
      a.vertical_velocity = static_cast<std::int16_t>(a.vertical_velocity + 20);
      break;
    case QvCollisionKind::BelowFloor:
      land_on_floor();
      break;
    case QvCollisionKind::Ceiling:
      a.vertical_velocity = 100;
      break;
    case QvCollisionKind::Actor:
      bounce();
      break;
    case QvCollisionKind::Player:
      player_apply_damage(0, 15, 0, QV_PLAYER_STATUS_NONE, 0, 0, 4096, 10);
      bounce();
      break;
    case QvCollisionKind::OtherPlayer: {
      const std::uint32_t id = player_other_id(hit.detail);
      // Another player gets the same hit values as the local one, but through the co-op layer.
      qv::coop_hit_other_player(id, qv::CoopPlayerHitArgs{0, 15, 0, 0, 0, 0, 4096, 10});
      bounce();
      break;
    }
    default:
      break;
  }
}
}  // namespace

// Turns onto the player's bearing only when it is within 341 units, about 30 degrees, of the
// facing; otherwise the charge goes straight ahead. The pace is fixed here from the current
// distance and is not corrected later unless this is called again.
void qv_game_actor_prepare_charge_toward_player() {
  QvActor& a = actor();
  const int bearing = actor_bearing_to_player(&a);
  a.movement_yaw = angle_within_tolerance(a.rotation.vy, bearing, 341)
                       ? static_cast<std::int16_t>(bearing)
                       : a.rotation.vy;
  const int length = fixed_vector2_length(actor_state.player_position.vx - a.position.vx,
                                          actor_state.player_position.vz - a.position.vz);
  QvVecXZs step{};
  angle_to_forward_xz(a.movement_yaw, step);
  // At a distance of 6400 the scale is 1600. A forward component of 4096 then gives 4096 * 1600 >>
  // 11 = 3200, and the division by 16 leaves 200, so the distance is covered in 32 updates.
  vector2s_scale_shift11(static_cast<std::int16_t>(length >> 2), step);
  a.movement_x = static_cast<std::int16_t>(step.x / 16);
  a.movement_z = static_cast<std::int16_t>(step.z / 16);
}

void qv_game_actor_apply_horizontal_movement() {
  QvActor& a = actor();
  const std::int32_t x = qv::wrap_add(a.position.vx, a.movement_x);
  const std::int32_t z = qv::wrap_add(a.position.vz, a.movement_z);
  switch (query_kind(x, a.position.vy, z)) {
    case QvCollisionKind::None:
      a.position.vx = x;
      a.position.vz = z;
      break;
    case QvCollisionKind::Player:
    case QvCollisionKind::OtherPlayer:
      a.movement_x = 0;
      a.movement_z = 0;
      break;
    default:
      // Anything but a player reverses the movement at half strength: 100 becomes -50. The shift
      // rounds down, so 1 becomes -1 and then 0, and the rebound dies out.
      a.movement_x = static_cast<std::int16_t>(-a.movement_x >> 1);
      a.movement_z = static_cast<std::int16_t>(-a.movement_z >> 1);
      break;
  }
  actor_update_cell_from_position(&a);
}

// Each component takes a random step up or down and is held within the bound. If the combined move
// is blocked, nothing moves, and the axes are tried singly to find which ones to reverse.
void qv_game_actor_apply_random_movement(std::int16_t step, std::int16_t bound) {
  QvActor& a = actor();
  for (std::int16_t* v : {&a.movement_x, &a.movement_z, &a.movement_y}) {
    if (qv::random_next() > 16383) {
      *v = static_cast<std::int16_t>(*v - step < -bound ? -bound : *v - step);
    } else {
      *v = static_cast<std::int16_t>(*v + step > bound ? bound : *v + step);
    }
  }
  const VECTOR& p = a.position;
  // Copied in full before any write, because p refers to the live position.
  const VECTOR to{qv::wrap_add(p.vx, a.movement_x), qv::wrap_add(p.vy, a.movement_y),
                  qv::wrap_add(p.vz, a.movement_z), 0};
  if (!blocked(to.vx, to.vy, to.vz)) {
    a.position.vx = to.vx;
    a.position.vy = to.vy;
    a.position.vz = to.vz;
  } else {
    a.action_progress = 2;
    // y is tested only when x alone is free, while z is always tested. If only the combination is
    // blocked, no component is reversed.
    if (blocked(to.vx, p.vy, p.vz)) {
      a.movement_x = static_cast<std::int16_t>(-a.movement_x);
    } else if (blocked(p.vx, to.vy, p.vz)) {
      a.movement_y = static_cast<std::int16_t>(-a.movement_y);
    }
    if (blocked(p.vx, p.vy, to.vz))
      a.movement_z = static_cast<std::int16_t>(-a.movement_z);
  }
  actor_update_cell_from_position(&a);
}

void actor_launch_jump() {
  QvActor& a = actor();
  const int cell = a.cell_x + a.cell_z * QV_MAP_GRID_SIZE;
  // Attributes count from 1 into the height table, with 0 for none, so a cell outside the grid
  // falls back to the lower jump.
  const int attribute = cell >= 0 && cell < QV_MAP_GRID_CELLS ? map_cell_attribute_grid[cell] : 0;
  if (attribute != 0 && map_cell_attribute_height_table[attribute - 1] < HIGH_CEILING) {
    // The higher jump gets a slower animation. A free arc from -300 is back at its starting height
    // after 31 steps, and from phase 0 a step of 110 passes the swing phase 3400 on the 31st
    // update.
    a.vertical_velocity = -300;
    a.animation_step = 110;
  } else {
    a.vertical_velocity = -220;
    a.animation_step = 140;
  }
  a.vertical_state = QV_ACTOR_VERTICAL_JUMP_ATTACK;
  actor_prepare_charge_toward_player();
}

// action_progress leads through the jump: 1 waits for the top of the arc and aims the charge once
// more, 2 waits for the swing, 3 waits for the landing. A creature that lands before its swing
// still stays in 2 until the swing phase is crossed.
void actor_update_jump() {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  actor_apply_horizontal_movement();
  const int phase = a.animation_phase + a.animation_step;
  a.animation_phase = static_cast<std::uint16_t>(phase > 4095 ? 4095 : phase);
  actor_play_sound_at_phase(&d.sounds[0], d.action_animation_phases[QV_ACTOR_ANIM_JUMP]);
  switch (a.action_progress) {
    case 1:
      if (a.vertical_velocity >= 0) {
        actor_prepare_charge_toward_player();
        a.action_progress = 2;
      }
      break;
    case 2:
      if (actor_animation_crossed_phase(&a, JUMP_SWING_PHASE)) {
        actor_try_attack_player(0, static_cast<std::uint16_t>(d.special_attack.range), 0, 341);
        a.action_progress = 3;
      }
      break;
    case 3:
      if (a.vertical_state != QV_ACTOR_VERTICAL_JUMP_ATTACK) {
        a.vertical_state = QV_ACTOR_VERTICAL_NONE;
        a.vertical_velocity = 0;
        const QvCollisionResult hit =
            collision_query_world(a.position.vx, a.position.vy, a.position.vz, d.collision_radius,
                                  d.collision_height, AIRBORNE_FLAGS);
        // With the setting on, a creature that ends its jump inside a ceiling is put into a fall,
        // so the vertical step carries it down to the floor.
        if (qv::fix_actor_ceiling_fall && hit.kind == QvCollisionKind::Ceiling) {
          a.vertical_state = QV_ACTOR_VERTICAL_FALL;
        }
        actor_end_action();
      }
      break;
    default:
      break;
  }
}

void actor_update_drift() {
  QvActor& a = actor();
  actor_apply_random_movement(1, 100);
  // While drifting, movement_yaw holds a turn rate and not a heading. A heading of 1000 left over
  // from another action is cut to 32 on the first update.
  int rate = a.movement_yaw + (qv::random_next() > 16383 ? -1 : 1);
  rate = rate < -32 ? -32 : rate > 32 ? 32 : rate;
  a.movement_yaw = static_cast<std::int16_t>(rate);
  a.rotation.vy = static_cast<std::int16_t>((a.rotation.vy + rate) & 4095);
  actor_advance_animation_wrapped(
      &a, static_cast<std::int16_t>(definition().action_animation_steps[QV_ACTOR_ANIM_DRIFT]));
}

void actor_update_vertical_step() {
  QvActor& a = actor();
  switch (a.vertical_state) {
    case QV_ACTOR_VERTICAL_FALL:
    case QV_ACTOR_VERTICAL_LONG_DROP:
    case QV_ACTOR_VERTICAL_STEP_UP: {
      const int floor = map_floor_height_at_position(&a.position);
      const int next = qv::wrap_add(a.position.vy, a.vertical_velocity);
      // A step up ends on reaching or passing the floor from below, a fall from above. For a floor
      // 300 higher and a velocity of -120, the steps reach 120 and 220, and the third lands
      // exactly on 300.
      const bool moving =
          a.vertical_state == QV_ACTOR_VERTICAL_STEP_UP ? next > floor : next < floor;
      if (moving) {
        a.position.vy = next;
        a.vertical_velocity = static_cast<std::int16_t>(a.vertical_velocity + 20);
      } else {
        land_on_floor();
      }
      break;
    }
    case QV_ACTOR_VERTICAL_JUMP_ATTACK:
      jump_step();
      break;
    default:
      break;
  }
}
