// src/game/actors/actor_combat.cpp: hits on creatures (damage, reactions, death, experience), creatures'
// swings at the player, area blasts and the spatial queries on the pool.
#include <cstdint>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_game.h"
#include "src/game/actors/actor_behaviour.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/player/player.h"
#include "src/game/map/pool_grid.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
constexpr int ANY_HEIGHT = 65535;
constexpr int DYING_LAST_HIT_PHASE = 1547;

// Leaves out the current actor, so a blast or cone search made during its own update cannot pick
// it. Dying actors still count until post-death begins.
bool in_play(const QvActor& a) {
  return a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE && a.action != QV_ACTOR_ACTION_POST_DEATH &&
         &a != actor_state.current_actor;
}

// Floor 5's script flags in the saved world: the third is boss_encounter_started.
constexpr int FLOOR5_BOSS_ENCOUNTER_STARTED = 2;

bool boss_encounter_started() {
  return reinterpret_cast<const std::uint8_t*>(
             &map_runtime_state.world_state.floor5)[FLOOR5_BOSS_ENCOUNTER_STARTED] != 0;
}

int swing_distance(QvActor* actor, const QvActorDefinition& definition, std::uint16_t reach) {
  const VECTOR& p = actor_state.player_position;
  // Heights grow downward, so adding 1500 moves from the player's position to a lower end, from
  // which 1700 is measured upward.
  return actor_distance_to_point(actor, p.vx, p.vy + 1500, p.vz, reach, definition.collision_height,
                                 1700);
}

bool swing_reaches(QvActor* actor, const QvActorDefinition& definition,
                   std::uint16_t least_distance, std::uint16_t reach, std::int16_t yaw_offset,
                   std::int16_t tolerance) {
  const int d = swing_distance(actor, definition, reach);
  // Also turns away the -1 of a target out of reach, which is below even a least distance of 0.
  if (d < least_distance) return false;
  return angle_within_tolerance(actor->rotation.vy + yaw_offset, actor_bearing_to_player(actor),
                                tolerance);
}
}  // namespace

int qv_game_actor_distance_to_point(QvActor* actor, int x, int y, int z, int half_size,
                                    int actor_height, int point_height) {
  // Taken in 64 bits: an actor's position may lie anywhere in 32 bits.
  const std::int64_t dx = std::int64_t{actor->position.vx} - x;
  const std::int64_t dz = std::int64_t{actor->position.vz} - z;
  // Bounds both differences by half_size, an int, so the narrowing casts below cannot lose
  // anything.
  if (dx < -std::int64_t{half_size} || dx > half_size || dz < -std::int64_t{half_size} || dz > half_size) return -1;
  if (y != ANY_HEIGHT) {
    const std::int64_t span = (actor_height >> 1) + (point_height >> 1);
    // Compares the middles of two upright spans that rise from their y. Heights 2000 and 1700
    // allow 1850: with the actor at 0 and the point at -1000, the offset is 850 + 1000 - 1000 =
    // 850, a hit; with the point at -3000 it is 2850, a miss.
    const std::int64_t offset = std::int64_t{point_height >> 1} + actor->position.vy - y - (actor_height >> 1);
    if (offset < -span || offset > span) return -1;
  }
  const int length = fixed_vector2_length(static_cast<int>(dx), static_cast<int>(dz));
  // Trims the square to a circle: at half size 1000, offsets of 800 and 800 pass the box but give
  // a length of about 1131, so -1.
  return length > half_size ? -1 : length;
}

namespace {
bool overlaps(int slot, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
              std::int32_t height) {
  QvActor& a = actor_state.actors[slot];
  // Dying creatures stop blocking others at once, before their clip has ended.
  if (a.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE || a.action == QV_ACTOR_ACTION_DYING ||
      a.action == QV_ACTOR_ACTION_POST_DEATH || &a == actor_state.current_actor) {
    return false;
  }
  const QvActorDefinition& d = actor_state.definitions.entries[a.definition_id & 31];
  // The distance's own first test, made here so that creatures far off cost no call.
  const int half_size = radius + d.collision_radius;
  const int dx = a.position.vx - x, dz = a.position.vz - z;
  if (dx < -half_size || dx > half_size || dz < -half_size || dz > half_size) return false;
  return actor_distance_to_point(&a, x, y, z, half_size, d.collision_height, height) != -1;
}
}  // namespace

int actor_pool_scan_overlap(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
                            std::int32_t height) {
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
    if (overlaps(slot, x, y, z, radius, height)) return slot;
  }
  return -1;
}

// The grid only narrows the slots to test; overlaps() still decides on each. When the grid is not
// ready or does not gather the area, the full scan answers instead. The sum with the grid's reach
// is made in 64 bits so that a large radius does not overflow.
int qv_game_actor_pool_find_overlap(std::int32_t x, std::int32_t y, std::int32_t z,
                                    std::int32_t radius, std::int32_t height) {
  QvPoolGridMask near;
  if (!actor_pool_grid_ready() ||
      !pool_grid_gather(actor_pool_grid, x, z, std::int64_t{radius} + actor_pool_grid.reach,
                        near)) {
    return actor_pool_scan_overlap(x, y, z, radius, height);
  }
  return pool_grid_first(near, [&](int slot) { return overlaps(slot, x, y, z, radius, height); });
}

// Picks the actor nearest in angle, not in distance; on a tie the earlier slot stays. The distance
// pointer may be null, and receives 0 when nothing is found.
QvActor* actor_pool_find_target_in_cone(const VECTOR& origin, std::int16_t yaw, std::uint32_t range,
                                        int tolerance, int* distance) {
  QvActor* best = nullptr;
  int best_difference = 30000;
  int best_distance = 0;
  for (QvActor& a : actor_state.actors) {
    if (!in_play(a)) continue;
    const int d = actor_distance_to_point(&a, origin.vx, ANY_HEIGHT, origin.vz,
                                          static_cast<int>(range), 0, 0);
    if (d == -1) continue;
    // The mask wraps the turn: yaw 4000 and bearing 100 give 196. Reversed they give 3900, which
    // the next line folds to 196 as well.
    int difference =
        (vector_xz_to_angle(a.position.vx - origin.vx, origin.vz - a.position.vz) - yaw) & 4095;
    if (difference > 2048) difference = 4096 - difference;
    if (difference > tolerance || difference >= best_difference) continue;
    best = &a;
    best_difference = difference;
    best_distance = d;
  }
  if (distance) *distance = best ? best_distance : 0;
  return best;
}

// Adds the excess over the defense to a square term, so some damage can get through a high
// defense. Power 50, component 20 and defense 15 give v = 30, then 15 + 900 / 30 = 45. Defense 0
// is divided as 1.
int combat_calculate_damage_component(int power, int component, int defense) {
  if (component == 0) return 0;
  const int v = component + power / 5;
  const int above = v - defense > 0 ? v - defense : 0;
  return above + v * v / (2 * (defense > 1 ? defense : 1));
}

// One hit, in order: refusals, damage sum, training credit, hand-over in co-op, mods, then
// reaction or death. Credit is given before the hand-over, so the striking side trains even when
// it does not run the floor.
void qv_game_actor_apply_damage(std::uint16_t slot, std::uint16_t power, std::uint16_t c1,
                                std::uint16_t c2, std::uint16_t c3, std::uint16_t c4,
                                std::uint16_t c5, std::uint16_t multiplier, QvEffectType type) {
  // Peers and mods may name any slot.
  if (slot >= QV_ACTOR_POOL_SIZE) return;
  QvActor& a = actor_state.actors[slot];
  const QvActorDefinition& definition = actor_state.definitions.entries[a.definition_id & 31];
  // A boss takes nothing until its encounter has started, and nothing more once its health is 0.
  if (actor_is_boss(a) && (!boss_encounter_started() || a.health == 0)) return;
  if (a.action == QV_ACTOR_ACTION_POST_DEATH) return;
  if (a.action == QV_ACTOR_ACTION_DYING && a.animation_phase > DYING_LAST_HIT_PHASE) return;

  const std::uint16_t components[5] = {c1, c2, c3, c4, c5};
  // Holds ten times the damage, and starting at 5 makes the later division by 10 round to the
  // nearest. Power 50, component 20 and defense 15 give x = 300 and d = 150, so 150 + 300 + 5 =
  // 455, or 45.
  std::int64_t sum = 5;
  for (int i = 0; i < 5; ++i) {
    if (components[i] == 0) continue;
    const std::int64_t x =
        2 * static_cast<std::int64_t>(power) + 10 * static_cast<std::int64_t>(components[i]);
    const std::int64_t d = 10 * static_cast<std::int64_t>(definition.defenses[i]);
    sum += (x - d > 0 ? x - d : 0) + x * x / (2 * (d > 1 ? d : 1));
  }
  const std::int64_t scaled = static_cast<std::int64_t>(multiplier) * (sum / 10);
  // Hits below one whole point end here, before any training or reaction. A multiplier of 5000
  // leaves the sum unscaled.
  if (scaled >= -4999 && scaled <= 4999) return;
  const std::int64_t computed = scaled / 5000;

  const bool by_player = (type & QV_ACTOR_DAMAGE_CREDIT_MASK) == QV_ACTOR_DAMAGE_CREDIT_PLAYER;
  if (by_player) {
    qv::coop_player_fought();
    if (a.health != 0) {
      // Only the first three components are looked at: none of them means magic, the second or
      // third means physical, and the first alone trains neither.
      if (c1 == 0 && c2 == 0 && c3 == 0) {
        player_increment_magic_training();
      } else if (c2 != 0 || c3 != 0) {
        player_increment_physical_power_training();
      }
    }
  }
  // When the floor is run elsewhere, the raw inputs are passed on and the actor is left untouched
  // here.
  if (!qv::coop_runs_floor()) {
    qv::coop_hit_actor_elsewhere(qv::CoopActorHitArgs{
        slot, a.definition_id, power, {c1, c2, c3, c4, c5}, multiplier, by_player});
    return;
  }
  const qv::ActorHit hit{slot, a.definition_id,
                         static_cast<std::uint32_t>(computed > 0xFFFFFFFF ? 0xFFFFFFFF : computed), by_player};
  // The mods' answer replaces the computed damage, and 0 cancels the hit.
  const std::int64_t loss = qv::mods_actor_damaged(hit);
  if (loss == 0) return;
  // Any loss drops a drifting actor into a fall from rest, even when it has no hit clip.
  if (a.action == QV_ACTOR_ACTION_DRIFT) {
    a.vertical_state = QV_ACTOR_VERTICAL_FALL;
    a.vertical_velocity = 0;
  }
  if (static_cast<std::int64_t>(a.health) - loss > 0) {
    if (actor_definition_has_clip(definition, QV_ACTOR_ANIM_HIT))
      actor_set_action(&a, QV_ACTOR_ACTION_HIT_REACTION);
    a.health = static_cast<std::uint16_t>(a.health - loss);
    return;
  }
  // Experience is paid only by the hit that takes health to 0; later hits on the dying actor find
  // it 0 already.
  if (a.health != 0) {
    const qv::ActorHit kill{slot, a.definition_id, static_cast<std::uint32_t>(loss), by_player};
    const auto experience = static_cast<std::int16_t>(
        qv::mods_actor_killed(kill, static_cast<std::int16_t>(definition.experience_reward)));
    if (by_player) {
      player_add_experience(experience);
      qv::coop_actor_killed(static_cast<std::uint16_t>(experience));
    }
  }
  if (actor_definition_has_clip(definition, QV_ACTOR_ANIM_DYING))
    actor_set_action(&a, QV_ACTOR_ACTION_DYING);
  a.health = 0;
}

void qv_game_actor_pool_apply_radial_damage(const VECTOR* centre, std::uint32_t radius,
                                            std::uint16_t edge, std::uint16_t power,
                                            std::uint16_t c1, std::uint16_t c2, std::uint16_t c3,
                                            std::uint16_t c4, std::uint16_t c5,
                                            std::uint16_t multiplier, QvEffectType type) {
  if (!centre || radius == 0) return;
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
    QvActor& a = actor_state.actors[slot];
    if (!in_play(a)) continue;
    const QvActorDefinition& d = actor_state.definitions.entries[a.definition_id & 31];
    const int r = static_cast<int>(radius);
    const int dist =
        actor_distance_to_point(&a, centre->vx, centre->vy, centre->vz, r, d.collision_height, r);
    if (dist == -1) continue;
    std::uint16_t g = multiplier;
    // Here edge is the share left at the rim, in 4096ths. With edge 1024 and multiplier 5000, half
    // the radius gives fraction 2048, fall 1536 and g 3125; at the rim g is 1250.
    if (edge != 4096) {
      const auto fraction =
          static_cast<std::uint16_t>(static_cast<std::uint32_t>(dist) * 4096u / radius);
      const auto fall = static_cast<std::uint16_t>((fraction * (4096u - edge)) >> 12);
      g = static_cast<std::uint16_t>((multiplier * (4096u - fall)) >> 12);
    }
    actor_apply_damage(static_cast<std::uint16_t>(slot), power, c1, c2, c3, c4, c5, g, type);
  }
}

void qv_game_actor_try_attack_player(std::uint16_t least_distance, std::uint16_t reach,
                                     std::int16_t yaw_offset, std::int16_t tolerance) {
  QvActor* a = actor_state.current_actor;
  const QvActorDefinition* definition = actor_state.current_definition;
  if (!a || !definition) return;
  if (!qv::host_play_overrides()->enemies_attack) return;
  if (!swing_reaches(a, *definition, least_distance, reach, yaw_offset, tolerance)) return;
  QvPlayerStatusFlags status = QV_PLAYER_STATUS_NONE;
  // A chance of 64 passes for draws below 8192. The roll comes after the reach test, so a miss
  // makes no draw.
  if (definition->status_effect_chance != 0 &&
      (qv::random_next() >> 7) < definition->status_effect_chance) {
    status = definition->status_effect;
  }
  if (actor_targets_this_player()) {
    player_apply_damage(definition->attack_components[0], definition->attack_components[1],
                        definition->attack_components[2], status, 0, 0, 4096, 10);
  } else {
    const std::uint16_t slot = actor_state.current_index;
    // The status is already rolled and travels with the swing's geometry, the same values that
    // actor_swing_reaches_player takes.
    qv::coop_swing_at_other(
        actor_target_players[slot],
        qv::CoopSwingArgs{slot, a->definition_id, least_distance, reach, yaw_offset, tolerance,
                          static_cast<std::uint8_t>(status)});
  }
}

// Both ids index tables, so they are checked first. The definition is the one named by the caller,
// not looked up from the slot.
bool actor_swing_reaches_player(std::uint16_t slot, std::uint8_t definition_id,
                                std::uint16_t least_distance, std::uint16_t reach,
                                std::int16_t yaw_offset, std::int16_t tolerance) {
  if (slot >= QV_ACTOR_POOL_SIZE || definition_id >= QV_ACTOR_DEFINITION_COUNT) return false;
  return swing_reaches(&actor_state.actors[slot], actor_state.definitions.entries[definition_id],
                       least_distance, reach, yaw_offset, tolerance);
}
