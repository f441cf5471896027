// src/game/actors/actor_movement.cpp: the current creature's turning and stepping along its heading, the
// collision step with its steering along walls, steps up and drops.
#include <cmath>

#include "src/game/actors/actor_behaviour.h"
#include "src/game/map/collision.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Turns the creature toward movement_yaw, steps along its new facing and decides whether the step
// may be taken. A step has to pass the collision query, the map bounds and the floor height
// difference, in that order. A success writes x and z and leaves any change of height to
// vertical_state; a refusal may pick a new heading. collision_state and movement_yaw carry that
// choice into the next update, so a creature can follow a wall or turn away over several calls.
constexpr std::uint32_t ACTOR_MOVE_FLAGS = 0x8040;
constexpr int STEP_UP_LIMIT = 1001;
constexpr int LONG_DROP = -601;
constexpr int DEEP_DROP = -3000;

bool blocked_at(const QvActorDefinition& d, std::int32_t x, std::int32_t y, std::int32_t z) {
  return collision_query_world(x, y, z, d.collision_radius, d.collision_height, ACTOR_MOVE_FLAGS).kind !=
         QvCollisionKind::None;
}
}  // namespace

// Picks a way around an obstacle unless the policy is to stop. It tries the z part of the step
// alone, then the x part, and takes the first that is free; with both blocked it turns about. A
// slide moves the creature here, even though the caller still reports the move as blocked.
void actor_handle_blocked_movement(QvActor* actor, const QvActorDefinition* definition,
                                   QvVecXZs step, const VECTOR& target, int policy) {
  if (policy == QV_ACTOR_COLLISION_STOP) return;
  if (actor->collision_state == QV_ACTOR_COLLISION_BLOCKED) {
    // The heading shifts by 64, under 6 degrees, only once the body has finished turning to the
    // last one. This sweeps around until a step succeeds and clears the state.
    if (actor->movement_yaw == actor->rotation.vy) {
      actor->movement_yaw = static_cast<std::int16_t>((actor->movement_yaw + 64) & 4095);
    }
    return;
  }
  if (!blocked_at(*definition, actor->position.vx, target.vy, target.vz)) {
    actor->movement_yaw = static_cast<std::int16_t>(step.z >= 0 ? 2048 : 0);
    actor->position.vz = target.vz;
    actor_update_cell_from_position(actor);
    actor->collision_state = QV_ACTOR_COLLISION_SLIDING;
  } else if (blocked_at(*definition, target.vx, target.vy, actor->position.vz)) {
    // Flipping this bit is half a turn: 1000 becomes 3048.
    actor->movement_yaw = static_cast<std::int16_t>((actor->movement_yaw & 4095) ^ 2048);
    actor->collision_state = QV_ACTOR_COLLISION_BLOCKED;
  } else {
    actor->movement_yaw = static_cast<std::int16_t>(step.x >= 0 ? 3072 : 1024);
    actor->position.vx = target.vx;
    actor_update_cell_from_position(actor);
    actor->collision_state = QV_ACTOR_COLLISION_SLIDING;
  }
}

QvActorMoveResult qv_game_actor_move_xz_with_collision(QvVecXZs step, int policy) {
  QvActor* a = actor_state.current_actor;
  const QvActorDefinition* d = actor_state.current_definition;
  VECTOR target = a->position;
  vector3i_add_xz(target, step);
  const QvCollisionKind kind =
      collision_query_world(target.vx, target.vy, target.vz, d->collision_radius, d->collision_height,
                            ACTOR_MOVE_FLAGS)
          .kind;
  // Being below the floor is let through here because it may be just a step up, which the height
  // check below judges. During a long drop it counts as a wall.
  if (kind != QvCollisionKind::None &&
      !(kind == QvCollisionKind::BelowFloor && a->vertical_state != QV_ACTOR_VERTICAL_LONG_DROP)) {
    actor_handle_blocked_movement(a, d, step, target, policy);
    return QV_ACTOR_MOVE_BLOCKED;
  }
  // The unsigned cast makes negative coordinates huge, so one comparison covers both edges.
  if (static_cast<std::uint32_t>(target.vx) > 199999 ||
      static_cast<std::uint32_t>(target.vz) > 199999) {
    actor_handle_blocked_movement(a, d, step, target, policy);
    return QV_ACTOR_MOVE_BLOCKED;
  }
  // Negative means the ground ahead is lower, positive that it is higher.
  const int diff = target.vy - map_floor_height_at_position(&target);
  if (diff < 0) {
    if (diff <= LONG_DROP) {
      // Long drops are a gamble on each attempt. With 15-bit draws about half are taken, but
      // beyond 3000 only about 1 in 32.
      const int threshold = diff < DEEP_DROP ? 1024 : 16384;
      if (qv::random_next() > threshold) {
        actor_handle_blocked_movement(a, d, step, target, policy);
        return QV_ACTOR_MOVE_BLOCKED;
      }
    }
    // Only a creature at rest gets a new vertical state, so a fall or jump under way keeps its
    // velocity.
    if (a->vertical_state == QV_ACTOR_VERTICAL_NONE) {
      a->vertical_state = diff <= LONG_DROP ? QV_ACTOR_VERTICAL_LONG_DROP : QV_ACTOR_VERTICAL_FALL;
      a->vertical_velocity = 0;
    }
  } else if (diff > 0) {
    if (diff >= STEP_UP_LIMIT) {
      actor_handle_blocked_movement(a, d, step, target, policy);
      return QV_ACTOR_MOVE_BLOCKED;
    }
    if (a->vertical_state == QV_ACTOR_VERTICAL_NONE) {
      a->vertical_state = QV_ACTOR_VERTICAL_STEP_UP;
      // A start of -120 rises 420 at most, enough for steps under 400; higher ones, up to 1000,
      // need the stronger start.
      a->vertical_velocity = static_cast<std::int16_t>(diff < 400 ? -120 : -300);
    }
  }
  a->collision_state = QV_ACTOR_COLLISION_CLEAR;
  a->position.vx = target.vx;
  a->position.vz = target.vz;
  actor_update_cell_from_position(a);
  return QV_ACTOR_MOVE_SUCCEEDED;
}

// The turn comes first, so the step follows the actual facing even when movement_yaw is not yet
// reached. Moving backward reverses the step but not the facing.
QvActorMoveResult qv_game_actor_move_along_heading(int direction, int policy) {
  QvActor* a = actor_state.current_actor;
  const QvActorDefinition* d = actor_state.current_definition;
  int turn = d->turn_rate;
  if (a->action == QV_ACTOR_ACTION_PURSUE || a->action == QV_ACTOR_ACTION_RETREAT) {
    const int scaled =
        static_cast<int>(std::lround(static_cast<float>(turn) * qv::enemy_turn_scale));
    // The scaled rate is held to a quarter turn. The sliding bonus comes after this cap, so 1024
    // can still grow to 1536.
    turn = scaled < 1024 ? scaled : 1024;
  }
  if (a->collision_state == QV_ACTOR_COLLISION_SLIDING) turn = turn + turn / 2;
  a->rotation.vy = angle_approach(a->rotation.vy, a->movement_yaw, turn);
  QvVecXZs step{};
  angle_to_forward_xz(a->rotation.vy, step);
  vector2s_scale_shift11(d->move_speed, step);
  if (direction == QV_ACTOR_MOVE_BACKWARD) {
    step.x = static_cast<std::int16_t>(-step.x);
    step.z = static_cast<std::int16_t>(-step.z);
  }
  return actor_move_xz_with_collision(step, policy);
}
