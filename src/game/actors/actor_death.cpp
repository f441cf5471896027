// src/game/actors/actor_death.cpp: what follows a creature's death: its gold and item drops, the lingering
// body and the way back to sleep by slot state, and the boss's own end with its blasts.
#include <initializer_list>

#include "port/ext/mods/mod_game.h"
#include "src/game/actors/actor_behaviour.h"
#include "src/game/session/audio.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_use.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_drops.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"

namespace {
// Works on the creature that actor_state points at, so the current actor, definition and index
// must be set before any call here except actor_is_boss. Drops are rolled from the placement or
// the definition, then offered to the mods, which may change them. An ordinary body is counted out
// through action_progress before its lifecycle moves on. The boss is timed by animation_phase
// instead, and its end sets a saved flag, fires a map link and starts the deaths of other
// creatures.
constexpr std::uint8_t DROP_DISABLED = 99;
constexpr std::uint8_t NO_DROP = 255;
constexpr std::uint8_t BODY_UPDATES = 7;
constexpr int TRANSFORM_FLOOR = 4;
constexpr std::uint8_t TRANSFORM_DEFINITION = 5;
constexpr std::uint8_t BOSS_DEFEAT_LINK = 13;
constexpr QvEffectType BOSS_BLAST_TYPE = static_cast<QvEffectType>(19);
// Floor 5's script flags in the saved world: boss_encounter_started, then boss_defeat.
constexpr int FLOOR5_BOSS_DEFEAT = 3;

QvActor& actor() { return *actor_state.current_actor; }
const QvActorDefinition& definition() { return *actor_state.current_definition; }

// Items are below 80 or 160 to 254; anything else is a map object the mods do not see.
bool is_item(int id) { return id < 80 || (id >= 160 && id <= 254); }

// Treats the floor 5 state as an array of flags, so an index counts from its start and depends on
// the order of the saved layout.
void set_floor5_flag(int index) {
  reinterpret_cast<QvMapScriptFlag*>(&map_runtime_state.world_state.floor5)[index] =
      QV_MAP_SCRIPT_SET;
}
}  // namespace

bool actor_is_boss(const QvActor& actor) {
  return actor.definition_id == QV_BOSS_DEFINITION &&
         player_state.progress_state.current_floor == QV_BOSS_FLOOR;
}

// The gold is placed before the mods are asked, so a changed amount has to edit or free the pickup
// already in the map. Negative y is up, which puts h half the body height above the position.
void actor_spawn_death_drops() {
  QvActor& a = actor();
  const QvActorDefinition& d = definition();
  const std::int32_t h = -(d.collision_height / 2);
  // With a limit of 100, a draw of 16384 gives 1638400 >> 15 = 50; a 15-bit draw never reaches the
  // limit itself.
  const auto gold = static_cast<std::uint16_t>((d.gold_drop_limit * qv::random_next()) >> 15);
  QvMapObject* pickup = gold != 0 ? map_object_spawn_gold_drop(gold, a.position, h) : nullptr;

  int item = -1;
  QvMapObjectDropSource source = QV_MAP_OBJECT_DROP_FROM_PLACEMENT;
  if (a.slot_state == QV_ACTOR_SLOT_PERSISTENT || a.slot_state == QV_ACTOR_SLOT_HOMEBOUND) {
    if (a.death_drop_object_id != DROP_DISABLED) item = a.death_drop_object_id;
  } else {
    source = QV_MAP_OBJECT_DROP_FROM_DEFINITION;
    const std::uint8_t id = d.action_parameters.drop_object;
    // The disabled ids are tested first and so use up no random draw. The comparison is inclusive:
    // a chance of 63 accepts draws up to 8191, since 8191 >> 7 is 63.
    if (id != DROP_DISABLED && id != NO_DROP &&
        (qv::random_next() >> 7) <= d.action_parameters.drop_chance) {
      item = id;
    }
  }

  // A map object is reported as -1, just like no drop. If the mods answer -1 as well, the two
  // match below and the map object still drops.
  const int shown_item = item >= 0 && is_item(item) ? item : -1;
  const qv::ActorDrop answer = qv::mods_actor_drops(
      qv::ActorDrop{actor_state.current_index, a.definition_id, gold, static_cast<std::int16_t>(shown_item)});
  if (answer.gold != gold) {
    const auto amount = static_cast<std::uint16_t>(answer.gold);
    if (!pickup) {
      map_object_spawn_gold_drop(amount, a.position, h);
    } else if (amount != 0) {
      // The amount is split over two byte fields: 300 is 0x012C, stored as 44 here and 1 in the
      // next.
      pickup->link.link_id = static_cast<std::uint8_t>(amount & 0xFF);
      pickup->link.action_parameter = static_cast<std::uint8_t>(amount >> 8);
    } else {
      pickup->object_id = QV_MAP_OBJECT_FREE;
      pickup->action = QV_MAP_OBJECT_OP_NONE;
    }
  }
  // An answer that is no item id keeps the game's own choice.
  if (answer.item != shown_item &&
      (answer.item == -1 || (answer.item >= 0 && is_item(answer.item)))) {
    item = answer.item;
  }
  if (item >= 0) map_object_spawn_drop(source, static_cast<std::uint8_t>(item), a.position, h);
}

// Returns true while the body stays. Starting from 0, seven calls raise action_progress and the
// eighth picks the next lifecycle. The transformation is tested first, so that creature skips the
// wait.
bool actor_update_post_death() {
  QvActor& a = actor();
  if (player_state.progress_state.current_floor == TRANSFORM_FLOOR &&
      a.definition_id == TRANSFORM_DEFINITION) {
    actor_transform_definition5_to6(&a);
    actor_initialize(&a);
    return false;
  }
  if (a.action_progress < BODY_UPDATES) {
    ++a.action_progress;
    return true;
  }
  switch (a.slot_state) {
    case QV_ACTOR_SLOT_PERSISTENT:
    case QV_ACTOR_SLOT_HOMEBOUND:
      a.lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
      break;
    case QV_ACTOR_SLOT_RESPAWNING:
      a.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
      break;
    default:
      a.lifecycle = QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT;
      break;
  }
  return false;
}

void actor_update_boss_death_sequence() {
  QvActor& a = actor();
  actor_play_sound_at_phase(&boss_death_phase_sounds[1], 500);
  actor_play_sound_at_phase(&boss_death_phase_sounds[2], 1000);
  actor_play_sound_at_phase(&boss_death_phase_sounds[3], 1500);
  if (a.animation_phase >= 4095) {
    a.animation_phase = 4095;
    a.action_progress = 0;
    a.lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
    set_floor5_flag(FLOOR5_BOSS_DEFEAT);
    map_object_pool_trigger_link(BOSS_DEFEAT_LINK);
    for (const std::uint16_t kind : {0, 2, 3, 4}) actor_pool_begin_death_by_definition(kind);
  }
  // A dying step of 0 (a mod may set one) has no multiples: no blasts and no loop sound.
  const int step = definition().action_animation_steps[QV_ACTOR_ANIM_DYING];
  if (step == 0) return;
  // With a step of 20, blasts come at multiples of 40 and the loop sound at multiples of 80. The
  // closing phase 4095 is odd, so it is never a multiple of either and the ending update stays
  // free of both.
  if (a.animation_phase % (2 * step) == 0) {
    VECTOR at = a.position;
    at.vx = qv::wrap_add(at.vx, (qv::random_next() & 8191) - 4096);
    at.vz = qv::wrap_add(at.vz, (qv::random_next() & 8191) - 4096);
    at.vy = qv::wrap_add(at.vy, -(qv::random_next() & 4095));
    effect_spawn_radial_blast(0, BOSS_BLAST_TYPE, at, SVECTOR{}, 1, QV_EFFECT_SOUND_SILENT);
  }
  if (a.animation_phase % (4 * step) == 0)
    sound_ref_play(audio_playback(), boss_death_loop_sound, 100);
}
