// src/game/actors/actor_actions.cpp: one update of the current creature's running action: animation,
// walking and going home, swings at fixed phases, dying, and the vertical step afterwards.
#include <initializer_list>

#include "src/game/actors/actor_behaviour.h"
#include "src/game/map/collision.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Progress value that makes actor_select_next_action return at once, so a swing entered with it
// runs until actor_end_action replaces it.
constexpr std::uint8_t UNINTERRUPTIBLE = 240;
// Lifts the guards in actor_select_next_action, and lets an action be chosen anew instead of being
// kept as the running one.
constexpr std::uint8_t FINISHED = 255;
constexpr int SLEEP_SQUARE = 32000;
constexpr int HOME_REACH = 199;

QvActor& actor() { return *actor_state.current_actor; }
const QvActorDefinition& definition() { return *actor_state.current_definition; }
std::int16_t step_of(int k) {
  return static_cast<std::int16_t>(definition().action_animation_steps[k]);
}

// Progress 0 marks an action's first update, so the value passed must not be 0 or the action would
// start over on the next update.
void enter(std::uint8_t progress, int k) {
  actor().action_progress = progress;
  actor().animation_clip = definition().action_animations[k];
  actor().animation_phase = 0;
}

void enter_walking() {
  actor().action_progress = 1;
  if (actor().animation_clip != definition().action_animations[QV_ACTOR_ANIM_WALK]) {
    actor().animation_clip = definition().action_animations[QV_ACTOR_ANIM_WALK];
    actor().animation_phase = 0;
  }
}

void animate(int k) { actor_advance_animation_wrapped(&actor(), step_of(k)); }
void play(int k) { actor_advance_animation_clamped(&actor(), step_of(k)); }

// The window is as wide as one animation step, so a phase that grows by that step lands in it
// once. With start 2700 and step 128, phase 2688 is too early, 2816 is inside 2700 to 2827, and
// 2944 is past it.
bool in_phase_window(int start, int k) {
  const int phase = actor().animation_phase;
  return phase >= start && phase < start + definition().action_animation_steps[k];
}

// The phase is advanced first, so sound and hit are both tested against this update's phase.
// Angles run 4096 to a turn, which makes the tolerance of 341 about 30 degrees.
void timed_attack(int k, int window, std::uint16_t reach) {
  play(k);
  actor_play_sound_at_phase(&definition().sounds[0], definition().action_animation_phases[k]);
  if (in_phase_window(window, k)) actor_try_attack_player(0, reach, 0, 341);
}

// action_progress is the state here: 0 starts the walk, 1 walks forward, and larger values count
// down a backward walk after a block. actor_select_next_action leaves the count alone while it
// keeps choosing pursuit.
void update_pursue() {
  QvActor& a = actor();
  if (a.action_progress == 0) {
    enter_walking();
    a.movement_yaw = static_cast<std::int16_t>(actor_bearing_to_player(&a));
    animate(QV_ACTOR_ANIM_WALK);
    return;
  }
  if (a.action_progress == 1) {
    const int moved = actor_move_along_heading(QV_ACTOR_MOVE_FORWARD, QV_ACTOR_COLLISION_STOP);
    const int r = qv::random_next();
    if (moved == QV_ACTOR_MOVE_BLOCKED) {
      // A draw of 10000 gives 4 + 13 = 17. The backward walk then counts 17 down to 10, and the
      // update that finds 10 returns to 1: eight updates in all, unless something behind blocks it
      // sooner.
      a.action_progress = static_cast<std::uint8_t>((r >> 11) + 13);
      return;
    }
    if (r < 4096 || qv::enemy_tracks_player)
      a.movement_yaw = static_cast<std::int16_t>(actor_bearing_to_player(&a));
    animate(QV_ACTOR_ANIM_WALK);
    return;
  }
  const int moved = actor_move_along_heading(QV_ACTOR_MOVE_BACKWARD, QV_ACTOR_COLLISION_STOP);
  if (moved == QV_ACTOR_MOVE_BLOCKED || a.action_progress <= 10) {
    a.action_progress = 1;
  } else {
    --a.action_progress;
  }
  animate(QV_ACTOR_ANIM_WALK);
}

void update_multi_hit() {
  QvActor& a = actor();
  play(QV_ACTOR_ANIM_MULTI_HIT);
  actor_play_sound_at_phase(&definition().sounds[0],
                            definition().action_animation_phases[QV_ACTOR_ANIM_MULTI_HIT]);
  // These four hits need a distance of 8000 to 11000, the band that
  // actor_try_select_multi_hit_action favours. The two after them have no least distance and are
  // aimed 512 units, an eighth of a turn, to each side.
  for (const std::uint16_t phase : {2240, 2688, 3200, 3584}) {
    if (actor_animation_crossed_phase(&a, phase)) actor_try_attack_player(8000, 11000, 0, 341);
  }
  if (actor_animation_crossed_phase(&a, 3500)) actor_try_attack_player(0, 11000, -512, 341);
  if (actor_animation_crossed_phase(&a, 3800)) actor_try_attack_player(0, 11000, 512, 341);
}

void update_exit_blocked_placement() {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  if (collision_query_world(a.position.vx, QV_COLLISION_NO_HEIGHT, a.position.vz, d.collision_radius, 0, 0x8040)
          .kind == QvCollisionKind::None) {
    // Must precede the selection, which refuses to leave this action until progress is 255. The
    // distance passed is not measured; 32000 makes the range tests treat the target as far off.
    a.action_progress = FINISHED;
    actor_select_next_action(SLEEP_SQUARE);
    return;
  }
  QvVecXZs step{};
  angle_to_forward_xz(a.rotation.vy, step);
  vector2s_scale_shift11(d.move_speed, step);
  const std::int32_t x = qv::wrap_add(a.position.vx, step.x), z = qv::wrap_add(a.position.vz, step.z);
  // Only other creatures stop this step. The world is not tested, since the actor still overlaps
  // it and has to walk out.
  if (actor_pool_find_overlap(x, QV_COLLISION_NO_HEIGHT, z, d.collision_radius, 0) == -1) {
    a.position.vx = x;
    a.position.vz = z;
    // The caller takes hold of cell_x and cell_z at the end of the update, so they have to follow
    // the position.
    actor_update_cell_from_position(&a);
  }
}

void aim_home() {
  QvActor& a = actor();
  a.movement_yaw = static_cast<std::int16_t>(vector_xz_to_angle(
      a.tile_x * 2000 + a.local_x - a.position.vx, a.tile_z * 2000 + a.local_z - a.position.vz));
}

void walk_home() {
  actor_move_along_heading(QV_ACTOR_MOVE_FORWARD, QV_ACTOR_COLLISION_STEER);
  animate(QV_ACTOR_ANIM_WALK);
}

void update_return_home(bool starting) {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  if (starting) {
    enter_walking();
    aim_home();
    walk_home();
    return;
  }
  // While a collision is being steered around, the heading is left alone; aiming home here would
  // turn the actor back toward the obstacle.
  if (a.collision_state != QV_ACTOR_COLLISION_CLEAR) {
    walk_home();
    return;
  }
  const int dx = a.tile_x * 2000 + a.local_x - a.position.vx;
  const int dz = a.tile_z * 2000 + a.local_z - a.position.vz;
  if (dx >= -HOME_REACH && dx <= HOME_REACH && dz >= -HOME_REACH && dz <= HOME_REACH) {
    a.movement_yaw = static_cast<std::int16_t>(a.heading_quadrant * 1024);
    a.rotation.vy = angle_approach(a.rotation.vy, a.movement_yaw, d.turn_rate);
    if (a.animation_clip != d.action_animations[QV_ACTOR_ANIM_MELEE]) return;
    if (a.rotation.vy != a.movement_yaw) {
      animate(QV_ACTOR_ANIM_WALK);
    } else if (actor_animation_crossed_phase(&a, 1200)) {
      a.animation_phase = 0;
      a.animation_clip = d.action_animations[QV_ACTOR_ANIM_MELEE];
    } else {
      animate(QV_ACTOR_ANIM_WALK);
    }
    return;
  }
  if (qv::random_next() <= 2047) aim_home();
  walk_home();
}

void enter_drift() {
  QvActor& a = actor();
  enter(1, QV_ACTOR_ANIM_DRIFT);
  a.movement_yaw = 0;
  a.vertical_state = QV_ACTOR_VERTICAL_NONE;
  a.vertical_velocity = 0;
  a.movement_x = 0;
  a.movement_z = 0;
  a.movement_y = 0;
}

// Returns false when the boss's death took over the update.
bool update_dying(bool starting) {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  if (starting) enter(1, QV_ACTOR_ANIM_DYING);
  play(QV_ACTOR_ANIM_DYING);
  actor_play_sound_at_phase(&d.sounds[2], d.action_animation_phases[QV_ACTOR_ANIM_DYING]);
  if (actor_is_boss(a)) {
    actor_update_boss_death_sequence();
    return false;
  }
  if (actor_animation_crossed_phase(&a, 2048)) actor_spawn_death_drops();
  if (a.animation_phase >= 4095) {
    // Set directly because actor_select_next_action refuses to leave a running death. Progress 0
    // lets post-death start as a new action, and phase 4095 holds the last pose.
    a.action = QV_ACTOR_ACTION_POST_DEATH;
    a.animation_phase = 4095;
    a.action_progress = 0;
  }
  return true;
}
}  // namespace

void actor_end_action() {
  // Has to come first: at 240, or during a hit reaction, the selection would return without
  // choosing.
  actor().action_progress = FINISHED;
  actor_select_next_action(actor_distance_to_target(SLEEP_SQUARE));
}

// Expects actor_state's current actor and definition to be set. The actor gives up its cell, runs
// one update of its action, takes the vertical step and then holds the cell it ended in. A case
// may choose another action, which first runs on a later update.
void qv_game_actor_update_current_action() {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  const bool starting = a.action_progress == 0;
  // Every path out of this method must either add this count back or belong to a creature that has
  // left play, or the cell's count drifts.
  collision_adjust_cell_occupancy(a.cell_x, a.cell_z, -1);
  switch (a.action) {
    case QV_ACTOR_ACTION_IDLE:
      if (starting) enter(1, QV_ACTOR_ANIM_IDLE);
      animate(QV_ACTOR_ANIM_IDLE);
      break;
    case QV_ACTOR_ACTION_WANDER:
      if (starting) {
        enter_walking();
        a.movement_yaw = static_cast<std::int16_t>(qv::random_next() >> 3);
      } else if (a.collision_state == QV_ACTOR_COLLISION_CLEAR && qv::random_next() <= 2047) {
        a.movement_yaw = static_cast<std::int16_t>(qv::random_next() >> 3);
      }
      actor_move_along_heading(QV_ACTOR_MOVE_FORWARD, QV_ACTOR_COLLISION_STEER);
      animate(QV_ACTOR_ANIM_WALK);
      break;
    case QV_ACTOR_ACTION_PURSUE:
      update_pursue();
      break;
    case QV_ACTOR_ACTION_RETREAT:
      if (starting) enter_walking();
      if (starting || qv::enemy_tracks_player) {
        a.movement_yaw = static_cast<std::int16_t>(actor_bearing_to_player(&a));
      }
      if (actor_move_along_heading(QV_ACTOR_MOVE_BACKWARD, QV_ACTOR_COLLISION_STOP) ==
          QV_ACTOR_MOVE_BLOCKED) {
        // With the action cleared, retreat no longer counts as the running one: choosing it again
        // starts it afresh, and the movement choice applies its narrower retreat range.
        a.action = QV_ACTOR_ACTION_NONE;
        actor_select_next_action(actor_distance_to_target(SLEEP_SQUARE));
      } else {
        animate(QV_ACTOR_ANIM_WALK);
      }
      break;
    case QV_ACTOR_ACTION_MELEE_ATTACK:
      if (starting) enter(UNINTERRUPTIBLE, QV_ACTOR_ANIM_MELEE);
      timed_attack(QV_ACTOR_ANIM_MELEE, 2700, d.awareness_distance);
      if (a.animation_phase >= 4095) actor_end_action();
      break;
    case QV_ACTOR_ACTION_HIT_REACTION:
      if (starting) enter(1, QV_ACTOR_ANIM_HIT);
      play(QV_ACTOR_ANIM_HIT);
      actor_play_sound_at_phase(&d.sounds[1], d.action_animation_phases[QV_ACTOR_ANIM_HIT]);
      if (a.animation_phase >= 4095) actor_end_action();
      break;
    case QV_ACTOR_ACTION_DYING:
      if (!update_dying(starting)) {
        // Kept off the vertical step; the cell stays held until the boss is gone for good.
        if (a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE)
          collision_adjust_cell_occupancy(a.cell_x, a.cell_z, 1);
        return;
      }
      break;
    case QV_ACTOR_ACTION_JUMP_ATTACK:
      if (starting) {
        enter(1, QV_ACTOR_ANIM_JUMP);
        actor_launch_jump();
      }
      actor_update_jump();
      break;
    case QV_ACTOR_ACTION_DRIFT:
      if (starting) enter_drift();
      actor_update_drift();
      break;
    case QV_ACTOR_ACTION_SPECIAL_ATTACK:
      if (starting) enter(UNINTERRUPTIBLE, QV_ACTOR_ANIM_SPECIAL);
      timed_attack(QV_ACTOR_ANIM_SPECIAL, 3000, static_cast<std::uint16_t>(d.special_attack.range));
      if (a.animation_phase >= 4095) actor_end_action();
      break;
    case QV_ACTOR_ACTION_EFFECT0:
    case QV_ACTOR_ACTION_EFFECT1:
    case QV_ACTOR_ACTION_EFFECT2:
      actor_update_effect_action(static_cast<QvActorEffectSlot>(a.action - QV_ACTOR_ACTION_EFFECT0));
      break;
    case QV_ACTOR_ACTION_MULTI_HIT_ATTACK:
      if (starting) enter(UNINTERRUPTIBLE, QV_ACTOR_ANIM_MULTI_HIT);
      update_multi_hit();
      if (a.animation_phase >= 4095) actor_end_action();
      break;
    case QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT:
      if (starting) enter(1, QV_ACTOR_ANIM_WALK);
      update_exit_blocked_placement();
      break;
    case QV_ACTOR_ACTION_RETURN_HOME:
      update_return_home(starting);
      break;
    case QV_ACTOR_ACTION_POST_DEATH:
      if (!actor_update_post_death()) return;
      break;
    default:
      break;
  }
  actor_update_vertical_step();
  collision_adjust_cell_occupancy(a.cell_x, a.cell_z, 1);
}
