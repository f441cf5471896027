// src/game/actors/actor_awareness.cpp: whether the current creature enters play, sleeps or acts, and which
// action it chooses next, by distance, facing and the game's random draws.
#include "src/game/actors/actor_behaviour.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace qv {
float enemy_turn_scale = 1.5f;
bool enemy_tracks_player = true;
}  // namespace qv

namespace {
constexpr int ANY_HEIGHT = 65535;
// Smaller than SLEEP_SQUARE so that an actor appearing at the edge does not fall dormant again at
// once: it enters within 28000 and sleeps beyond 32000.
constexpr int APPEAR_SQUARE = 28000;
constexpr int SLEEP_SQUARE = 32000;
constexpr int NEAR_SPAWN_LIMIT = 25999;
constexpr std::uint8_t NO_ACTION = QV_ACTOR_ACTION_NONE;
constexpr std::uint8_t UNINTERRUPTIBLE = 240;
constexpr std::uint8_t FINISHED = 255;

QvActor& current() { return *actor_state.current_actor; }
const QvActorDefinition& definition() { return *actor_state.current_definition; }

// A running action is chosen again without a new roll, so the chance governs only its start.
bool keeps_running(std::uint8_t action) {
  return action == current().action && current().action_progress != FINISHED;
}

// The draw is divided by 16 first: a chance of 80 passes for draws of 0 to 1279.
bool chance_passes(std::uint16_t chance) { return (qv::random_next() >> 4) < chance; }

bool facing_within(std::int16_t tolerance) {
  return angle_within_tolerance(current().rotation.vy, actor_bearing_to_player(&current()),
                                tolerance);
}

// The search skips the current actor and counts only active ones, so an actor does not block its
// own home.
bool home_taken(const QvActor& a, const QvActorDefinition& d) {
  return actor_pool_find_overlap(a.tile_x * 2000 + a.local_x, ANY_HEIGHT,
                                 a.tile_z * 2000 + a.local_z, d.collision_radius, 0) != -1;
}

// Active creatures plus actor spawners in flight.
int live_actor_count() {
  int count = 0;
  for (const QvActor& a : actor_state.actors) {
    if (a.slot_state != QV_ACTOR_SLOT_FREE && a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) ++count;
  }
  for (const QvEffectRecord& e : effect_state.records) {
    if (e.type != QV_EFFECT_SLOT_FREE && e.kind == QV_EFFECT_KIND_ACTOR_SPAWNER) ++count;
  }
  return count;
}
}  // namespace

int actor_distance_to_target(int half_size) {
  const VECTOR& p = actor_state.player_position;
  return actor_distance_to_point(actor_state.current_actor, p.vx, ANY_HEIGHT, p.vz, half_size, 0,
                                 0);
}

// Drives the lifecycle. A dormant actor tries to appear once the target is near, an active one
// picks its action or goes dormant when the target leaves, and one that was refused waits until
// the target has left before it may try again.
void qv_game_actor_update_awareness() {
  QvActor& a = current();
  const QvActorDefinition& d = definition();
  switch (a.lifecycle) {
    case QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT:
      if (actor_distance_to_target(SLEEP_SQUARE) == -1) a.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
      return;
    case QV_ACTOR_LIFECYCLE_ACTIVE: {
      const int distance = actor_distance_to_target(SLEEP_SQUARE);
      if (distance == -1) {
        a.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
      } else {
        actor_select_next_action(distance);
      }
      return;
    }
    case QV_ACTOR_LIFECYCLE_DORMANT:
      break;
    default:
      return;
  }
  const int distance = actor_distance_to_target(APPEAR_SQUARE);
  if (distance == -1) return;
  if (a.slot_state == QV_ACTOR_SLOT_RESPAWNING) {
    const int r = qv::random_next();
    // A spawn_chance of 64 gives 8192, so draws of 8192 and up fail. A respawning slot stays
    // dormant after a failure and rolls again on the next update, unlike the first appearance
    // below.
    if (a.spawn_chance * 128 <= r) return;
    if (home_taken(a, d)) return;
    actor_initialize_current();
    if (actor_definition_has_clip(d, QV_ACTOR_ANIM_WALK)) {
      actor_set_action(&a, QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT);
    } else {
      actor_select_next_action(distance);
    }
    return;
  }
  if (distance <= NEAR_SPAWN_LIMIT &&
      player_state.allow_near_actor_spawn == QV_ACTOR_NEAR_SPAWN_FORBIDDEN) {
    a.lifecycle = QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT;
    return;
  }
  const int r = qv::random_next();
  const bool always =
      a.slot_state == QV_ACTOR_SLOT_PERSISTENT || a.slot_state == QV_ACTOR_SLOT_HOMEBOUND;
  // Persistent and homebound slots skip the roll but still need a free home. A refusal lasts for
  // the whole approach, since a roll on each update would soon succeed even with a small chance.
  if ((!always && a.spawn_chance * 128 <= r) || home_taken(a, d)) {
    a.lifecycle = QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT;
    return;
  }
  actor_initialize_current();
  actor_select_next_action(distance);
}

// Distance scales the chance before the roll. With chance 64 and range 2000, a distance of 1500
// gives 256, 2500 gives 128, 5000 gives 16, and 9000 is cut twice, to 4 and then 1.
QvActorAction qv_game_actor_try_select_action_distance_facing(std::uint8_t action, std::int32_t distance,
                                                              std::uint16_t chance, std::uint16_t range) {
  if (keeps_running(action)) return static_cast<QvActorAction>(action);
  int c = chance;
  if (range * 4 < distance) {
    if (current().slot_state == QV_ACTOR_SLOT_HOMEBOUND) return QV_ACTOR_ACTION_NONE;
    c >>= 4;
  }
  if (distance < range) {
    c *= 4;
  } else if (distance < range + range / 2) {
    c *= 2;
  } else {
    c >>= 2;
  }
  if (!chance_passes(static_cast<std::uint16_t>(c))) return QV_ACTOR_ACTION_NONE;
  // A draw below 1638 lets the action start without facing the target; otherwise the bearing must
  // be within 398 units, about 35 degrees.
  if (qv::random_next() < 1638 || facing_within(398)) return static_cast<QvActorAction>(action);
  return QV_ACTOR_ACTION_NONE;
}

QvActorAction qv_game_actor_try_select_ground_action(std::uint8_t action, std::int32_t distance,
                                                     std::uint16_t chance) {
  if (keeps_running(action)) return static_cast<QvActorAction>(action);
  const QvActor& a = current();
  const int cell = a.cell_x + a.cell_z * QV_MAP_GRID_SIZE;
  // The range check guards the grid read. Height then has to match the floor exactly: a grid value
  // of 5 requires vy -500, so an actor in the air cannot choose this action.
  if (cell < 0 || cell >= QV_MAP_GRID_CELLS ||
      a.position.vy != map_floor_height_grid[cell] * -100) {
    return QV_ACTOR_ACTION_NONE;
  }
  // Being the target of the player's magic starts the action at any distance, with no roll and no
  // facing test. The mark is cleared so that it does so once.
  if (actor_state.player_magic_target == &a) {
    actor_state.player_magic_target = nullptr;
    return static_cast<QvActorAction>(action);
  }
  int c = chance;
  // A chance of 20 becomes 10 from 7001 on and 160 from 4001 to 7000; nearer than that the action
  // is refused.
  if (distance >= 7001) {
    c >>= 1;
  } else if (distance >= 4001) {
    c *= 8;
  } else {
    return QV_ACTOR_ACTION_NONE;
  }
  if (!chance_passes(static_cast<std::uint16_t>(c))) return QV_ACTOR_ACTION_NONE;
  if (qv::random_next() < 1638 || facing_within(398)) return static_cast<QvActorAction>(action);
  return QV_ACTOR_ACTION_NONE;
}

QvActorAction qv_game_actor_try_select_multi_hit_action(std::uint8_t action, std::int32_t distance,
                                                        std::uint16_t chance) {
  if (keeps_running(action)) return static_cast<QvActorAction>(action);
  int c = chance;
  // With the chance of 80 that the selection passes, 8000 to 11000 gives 320 and anything farther
  // gives 5. Closer targets are left to other actions.
  if (distance >= 11001) {
    c >>= 4;
  } else if (distance >= 8000) {
    c *= 4;
  } else {
    return QV_ACTOR_ACTION_NONE;
  }
  if (!chance_passes(static_cast<std::uint16_t>(c))) return QV_ACTOR_ACTION_NONE;
  return facing_within(455) ? static_cast<QvActorAction>(action) : QV_ACTOR_ACTION_NONE;
}

QvActorAction qv_game_actor_try_select_profiled_action(std::uint8_t action, std::int32_t distance,
                                                       std::uint8_t code, std::uint16_t chance) {
  if (keeps_running(action)) return static_cast<QvActorAction>(action);
  const QvActorActionProfile& p =
      actor_action_profiles[(code & QV_ACTOR_EFFECT_KIND_MASK) % QV_ACTOR_PROFILE_COUNT];
  const int weight = distance < p.far_distance
                         ? (distance < p.near_distance ? p.near_weight : p.middle_weight)
                         : p.far_weight;
  // Weights are in 256ths: chance 40 with weight 512 gives 80, with weight 128 it gives 20.
  const auto c = static_cast<std::uint16_t>((chance * weight) >> 8);
  if (!chance_passes(c)) return QV_ACTOR_ACTION_NONE;
  if (!facing_within(341) && qv::random_next() > 818) return QV_ACTOR_ACTION_NONE;
  // An active chooser is itself counted, so it may take kind 9 only while no other creature is
  // active and no spawner is in flight.
  if ((code & QV_ACTOR_EFFECT_KIND_MASK) == 9 && live_actor_count() > 1) return QV_ACTOR_ACTION_NONE;
  return static_cast<QvActorAction>(action);
}

// Order matters: retreat is weighed first, then pursuit, then standing or walking. Actors lacking
// a walk clip can only idle, or get no action when they have no idle clip either.
std::uint8_t actor_choose_movement_action(QvActor* actor, const QvActorDefinition* d,
                                          std::uint8_t action, int distance, int retreat_distance,
                                          int pursuit_distance) {
  const bool walks = actor_definition_has_clip(*d, QV_ACTOR_ANIM_WALK);
  const bool idles = actor_definition_has_clip(*d, QV_ACTOR_ANIM_IDLE);
  const std::uint8_t walking = actor->slot_state == QV_ACTOR_SLOT_HOMEBOUND
                                   ? static_cast<std::uint8_t>(QV_ACTOR_ACTION_RETURN_HOME)
                                   : static_cast<std::uint8_t>(QV_ACTOR_ACTION_WANDER);
  bool idle_decision = false;
  if (!walks) {
    if (!idles) return NO_ACTION;
    idle_decision = true;
  }
  if (!idle_decision) {
    const bool attacking =
        action == QV_ACTOR_ACTION_RETREAT || action == QV_ACTOR_ACTION_MELEE_ATTACK ||
        action == QV_ACTOR_ACTION_JUMP_ATTACK || action == QV_ACTOR_ACTION_SPECIAL_ATTACK ||
        action == QV_ACTOR_ACTION_EFFECT0 || action == QV_ACTOR_ACTION_EFFECT1 ||
        action == QV_ACTOR_ACTION_EFFECT2;
    // With a retreat distance of 3000, a wandering actor backs off only up to 3000, while one that
    // is attacking or already retreating may do so up to 6000. That keeps an actor near the limit
    // from switching back and forth.
    const bool far = distance > 2 * retreat_distance || (distance > retreat_distance && !attacking);
    if (!far && qv::random_next() > 5461) return QV_ACTOR_ACTION_RETREAT;
    const bool engaged =
        attacking || action == QV_ACTOR_ACTION_PURSUE || action == QV_ACTOR_ACTION_HIT_REACTION;
    // Starting a pursuit needs the plain distance, but an engaged actor continues to six times
    // that: 5120 to begin, 30720 to give up.
    const int reach = engaged ? 6 * pursuit_distance : pursuit_distance;
    if (distance <= reach) return QV_ACTOR_ACTION_PURSUE;
    if (!idles) return walking;
  }
  if (action == QV_ACTOR_ACTION_IDLE) {
    if (qv::random_next() > 8192) return QV_ACTOR_ACTION_IDLE;
  } else if (action == QV_ACTOR_ACTION_WANDER) {
    if (qv::random_next() < 1092) return QV_ACTOR_ACTION_IDLE;
  }
  return walks ? walking : static_cast<std::uint8_t>(QV_ACTOR_ACTION_IDLE);
}

// Candidates are tried in a fixed order of priority, and the first that accepts ends the search:
// multi-hit, jump, special, the three effects, melee, then movement. A running action can thus
// give way to one ahead of it, while one entered with progress 240 cannot.
void qv_game_actor_select_next_action(std::int32_t distance) {
  QvActor& a = current();
  const QvActorDefinition& d = definition();
  if (a.action_progress == UNINTERRUPTIBLE) return;
  if (a.action_progress != FINISHED &&
      (a.action == QV_ACTOR_ACTION_HIT_REACTION || a.action == QV_ACTOR_ACTION_DYING ||
       a.action == QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT ||
       a.action == QV_ACTOR_ACTION_POST_DEATH)) {
    return;
  }
  const QvActorActionParameters& p = d.action_parameters;
  std::uint8_t result = NO_ACTION;
  if (actor_definition_has_clip(d, QV_ACTOR_ANIM_MULTI_HIT)) {
    result = actor_try_select_multi_hit_action(QV_ACTOR_ACTION_MULTI_HIT_ATTACK, distance, 80);
  }
  if (result == NO_ACTION && actor_definition_has_clip(d, QV_ACTOR_ANIM_JUMP)) {
    result = actor_try_select_ground_action(QV_ACTOR_ACTION_JUMP_ATTACK, distance,
                                            static_cast<std::uint16_t>(d.special_attack.chance));
  }
  if (result == NO_ACTION && actor_definition_has_clip(d, QV_ACTOR_ANIM_SPECIAL)) {
    result =
        actor_try_select_action_distance_facing(QV_ACTOR_ACTION_SPECIAL_ATTACK, distance,
                                                static_cast<std::uint16_t>(d.special_attack.chance),
                                                static_cast<std::uint16_t>(d.special_attack.range));
  }
  for (int k = 0; k < 3 && result == NO_ACTION; ++k) {
    if (actor_definition_has_clip(d, QV_ACTOR_ANIM_EFFECT0 + k)) {
      result =
          actor_try_select_profiled_action(static_cast<std::uint8_t>(QV_ACTOR_ACTION_EFFECT0 + k),
                                           distance, p.effect_codes[k], p.effect_chances[k]);
    }
  }
  if (result == NO_ACTION && actor_definition_has_clip(d, QV_ACTOR_ANIM_MELEE)) {
    result = actor_try_select_action_distance_facing(QV_ACTOR_ACTION_MELEE_ATTACK, distance,
                                                     d.melee_attack_chance, d.awareness_distance);
  }
  if (result == NO_ACTION) {
    // Drifting creatures skip the movement choice entirely, so here they are given neither
    // wandering, pursuit nor retreat.
    result = actor_definition_has_clip(d, QV_ACTOR_ANIM_DRIFT)
                 ? static_cast<std::uint8_t>(QV_ACTOR_ACTION_DRIFT)
                 : actor_choose_movement_action(&a, &d, a.action, distance, d.awareness_distance,
                                                d.pursuit_distance_scale * 256);
  }
  // A finished action falls through even when chosen again, so actor_set_action is called and the
  // action can start over.
  if (result == a.action && a.action_progress != FINISHED) return;
  actor_set_action(&a, result);
}
