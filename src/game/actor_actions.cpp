// src/game/actor_actions.cpp: one update of the current creature's running action: animation,
// walking, swings at fixed phases, effect actions, and the vertical step afterwards.
#include <initializer_list>

#include "src/game/actor_behaviour.h"
#include "src/game/collision.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Progress value held during melee, special, effect and multi-hit actions. The other actions use
// 1, and pursuit also uses small values as a countdown.
constexpr std::uint8_t UNINTERRUPTIBLE = 240;
constexpr std::uint8_t FINISHED = 255;
constexpr int SLEEP_SQUARE = 32000;

QvActor& actor() { return *actor_state.current_actor; }
const QvActorDefinition& definition() { return *actor_state.current_definition; }
std::int16_t step_of(int k) { return static_cast<std::int16_t>(definition().action_animation_steps[k]); }

// Any nonzero progress marks the action as started, so the next update does not enter it again.
// The clip restarts from phase 0.
void enter(std::uint8_t progress, int k) {
  actor().action_progress = progress;
  actor().animation_clip = definition().action_animations[k];
  actor().animation_phase = 0;
}

void enter_walking() {
  actor().action_progress = 1;
  // A creature that is already walking keeps its phase, so a change between wandering, pursuing
  // and retreating does not restart the stride.
  if (actor().animation_clip != definition().action_animations[QV_ACTOR_ANIM_WALK]) {
    actor().animation_clip = definition().action_animations[QV_ACTOR_ANIM_WALK];
    actor().animation_phase = 0;
  }
}

void animate(int k) { actor_advance_animation_wrapped(&actor(), step_of(k)); }
// For clips that run once: their actions end when the phase reaches 4095. Looping clips use
// animate and have no such end test.
void play(int k) { actor_advance_animation_clamped(&actor(), step_of(k)); }

void end_action() {
  // Set before the selection, so the choice of the next action starts from a finished one.
  actor().action_progress = FINISHED;
  actor_select_next_action(actor_distance_to_target(SLEEP_SQUARE));
}

bool in_phase_window(int start, int k) {
  const int phase = actor().animation_phase;
  // The window is as wide as one animation step, so a phase advancing by that step lands in it
  // once. With start 2700 and step 100, phases 2650, 2750 and 2850 give a single attack, at 2750.
  return phase >= start && phase < start + definition().action_animation_steps[k];
}

void timed_attack(int k, int window, std::uint16_t reach) {
  // Advances first, so the sound and the attack window are tested against the new phase.
  play(k);
  actor_play_sound_at_phase(&definition().sounds[0], definition().action_animation_phases[k]);
  if (in_phase_window(window, k)) actor_try_attack_player(0, reach, 0, 341);
}

// Progress selects the stage: 0 starts, 1 walks at the player, and higher values count down a
// spell of backing away after being blocked.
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
      // For r up to 32767 the shift gives 0 to 15, so progress becomes 13 to 28. The countdown
      // ends at 10, which makes 4 to 19 backward moves before pursuit resumes.
      a.action_progress = static_cast<std::uint8_t>((r >> 11) + 13);
      return;
    }
    // With r in 0 to 32767 this re-aims about one update in eight; otherwise the old heading is
    // kept, unless tracking is on.
    if (r < 4096 || qv::enemy_tracks_player) a.movement_yaw = static_cast<std::int16_t>(actor_bearing_to_player(&a));
    animate(QV_ACTOR_ANIM_WALK);
    return;
  }
  const int moved = actor_move_along_heading(QV_ACTOR_MOVE_BACKWARD, QV_ACTOR_COLLISION_STOP);
  // Being blocked from behind ends the backing away early.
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
  actor_play_sound_at_phase(&definition().sounds[0], definition().action_animation_phases[QV_ACTOR_ANIM_MULTI_HIT]);
  for (const std::uint16_t phase : {2240, 2688, 3200, 3584}) {
    // Tests for crossing, not equality, because the phase moves in steps and may jump over the
    // exact value.
    if (actor_animation_crossed_phase(&a, phase)) actor_try_attack_player(8000, 11000, 0, 341);
  }
  if (actor_animation_crossed_phase(&a, 3500)) actor_try_attack_player(0, 11000, -512, 341);
  if (actor_animation_crossed_phase(&a, 3800)) actor_try_attack_player(0, 11000, 512, 341);
}

void update_exit_blocked_placement() {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  // Asks whether the creature's present spot is clear of the world. Once it is, the action ends
  // and normal behaviour takes over.
  if (collision_query_world(a.position.vx, QV_COLLISION_NO_HEIGHT, a.position.vz, d.collision_radius, 0, 0x8040) ==
      QV_COLLISION_NONE) {
    a.action_progress = FINISHED;
    actor_select_next_action(SLEEP_SQUARE);
    return;
  }
  QvVecXZs step{};
  angle_to_forward_xz(a.rotation.vy, step);
  vector2s_scale_shift11(d.move_speed, step);
  const std::int32_t x = a.position.vx + step.x, z = a.position.vz + step.z;
  // Only other actors stop the step. The new spot is not tested against the world, so the creature
  // can walk out of what blocks it. If an actor is in the way it stays put and tries again on the
  // next update.
  if (actor_pool_find_overlap(x, QV_COLLISION_NO_HEIGHT, z, d.collision_radius, 0) == -1) {
    a.position.vx = x;
    a.position.vz = z;
    actor_update_cell_from_position(&a);
  }
}

void vertical_step() {
  QvActor& a = actor();
  switch (a.vertical_state) {
    case QV_ACTOR_VERTICAL_FALL:
    case QV_ACTOR_VERTICAL_LONG_DROP:
    case QV_ACTOR_VERTICAL_STEP_UP: {
      const int floor = map_floor_height_at_position(&a.position);
      const int next = a.position.vy + a.vertical_velocity;
      // Height grows downwards, so a fall continues while next is less than floor and a step up
      // while it is greater. From y -10100 with velocity 40 and floor -10000, the first update
      // gives -10060 and velocity 60; the second would reach -10000 and lands.
      const bool moving = a.vertical_state == QV_ACTOR_VERTICAL_STEP_UP ? next > floor : next < floor;
      if (moving) {
        a.position.vy = next;
        a.vertical_velocity = static_cast<std::int16_t>(a.vertical_velocity + 20);
      } else {
        a.position.vy = floor;
        a.vertical_state = QV_ACTOR_VERTICAL_NONE;
        a.vertical_velocity = 0;
      }
      break;
    }
    default:
      break;
  }
}
}  // namespace

void qv_game_actor_update_current_action() {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  const bool starting = a.action_progress == 0;
  // Takes the creature out of its cell's count before it moves. The matching +1 at the end uses
  // the cell it is in by then, so no case may return early.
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
      if (actor_move_along_heading(QV_ACTOR_MOVE_BACKWARD, QV_ACTOR_COLLISION_STOP) == QV_ACTOR_MOVE_BLOCKED) {
        // A blocked retreat is abandoned at once and another action is chosen in the same update.
        a.action = QV_ACTOR_ACTION_NONE;
        actor_select_next_action(actor_distance_to_target(SLEEP_SQUARE));
      } else {
        animate(QV_ACTOR_ANIM_WALK);
      }
      break;
    case QV_ACTOR_ACTION_MELEE_ATTACK:
      if (starting) enter(UNINTERRUPTIBLE, QV_ACTOR_ANIM_MELEE);
      timed_attack(QV_ACTOR_ANIM_MELEE, 2700, d.awareness_distance);
      if (a.animation_phase >= 4095) end_action();
      break;
    case QV_ACTOR_ACTION_HIT_REACTION:
      if (starting) enter(1, QV_ACTOR_ANIM_HIT);
      play(QV_ACTOR_ANIM_HIT);
      actor_play_sound_at_phase(&d.sounds[1], d.action_animation_phases[QV_ACTOR_ANIM_HIT]);
      if (a.animation_phase >= 4095) end_action();
      break;
    case QV_ACTOR_ACTION_DYING:
      if (starting) enter(1, QV_ACTOR_ANIM_DYING);
      play(QV_ACTOR_ANIM_DYING);
      actor_play_sound_at_phase(&d.sounds[2], d.action_animation_phases[QV_ACTOR_ANIM_DYING]);
      if (a.animation_phase >= 4095) {
        // No next action is selected. POST_DEATH has no case here, so later updates only run the
        // vertical step, and a body in mid-air still comes down.
        a.action = QV_ACTOR_ACTION_POST_DEATH;
        a.animation_phase = 4095;
        a.action_progress = 0;
      }
      break;
    case QV_ACTOR_ACTION_SPECIAL_ATTACK:
      if (starting) enter(UNINTERRUPTIBLE, QV_ACTOR_ANIM_SPECIAL);
      timed_attack(QV_ACTOR_ANIM_SPECIAL, 3000, static_cast<std::uint16_t>(d.special_attack.range));
      if (a.animation_phase >= 4095) end_action();
      break;
    case QV_ACTOR_ACTION_EFFECT0:
    case QV_ACTOR_ACTION_EFFECT1:
    case QV_ACTOR_ACTION_EFFECT2: {
      // Maps the three effect actions to their clips by offset, so both enumerations must keep
      // them consecutive and in the same order.
      const int k = QV_ACTOR_ANIM_EFFECT0 + (a.action - QV_ACTOR_ACTION_EFFECT0);
      if (starting) enter(UNINTERRUPTIBLE, k);
      play(k);
      if (a.animation_phase > 4094) end_action();
      break;
    }
    case QV_ACTOR_ACTION_MULTI_HIT_ATTACK:
      if (starting) enter(UNINTERRUPTIBLE, QV_ACTOR_ANIM_MULTI_HIT);
      update_multi_hit();
      if (a.animation_phase >= 4095) end_action();
      break;
    case QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT:
      if (starting) enter(1, QV_ACTOR_ANIM_WALK);
      update_exit_blocked_placement();
      break;
    default:
      break;
  }
  // Runs after the action, so the floor is looked up at the position the creature has just moved
  // to.
  vertical_step();
  collision_adjust_cell_occupancy(a.cell_x, a.cell_z, 1);
}
