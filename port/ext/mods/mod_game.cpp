// port/ext/mods/mod_game.cpp: the game events the game raises into the mods, and what it gets back.
#include "port/ext/mods/mod_game.h"

#include <algorithm>
#include <utility>

#include <SDL3/SDL.h>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mods.h"
#include "port/ext/mods/mod_state.h"
#include "port/platform/host/host.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/actors/actor_pool.h"

namespace qv::ext {
// Carries game events to the mods and brings their answers back. The mods_* functions pack an
// event's values into an array, raise_event hands it to the mod host, and the function then reads
// the changed entries by index. Those arrays must therefore keep the field order and types
// declared in this list. When there is no host, or a co-op world is in play, no event is raised
// and the game goes on with its own values.
std::vector<quenlor::ModEvent> mod_events() {
  using quenlor::ModEventField;
  // A field for information only; the flag that marks a writable field is false, and its bounds
  // are unused zeros.
  const auto field = [](std::string_view name, std::string_view type, std::string_view text) {
    return ModEventField{name, type, text, false, 0, 0};
  };
  // An integer the mods may change within min and max. The functions below raise no event when the
  // game's own amount or experience lies outside these bounds.
  const auto writable = [](std::string_view name, std::string_view text, std::int64_t min, std::int64_t max) {
    return ModEventField{name, "integer", text, true, min, max};
  };
  const ModEventField slot = field("slot", "integer",
                                   "1 to 3 the game's slots, 4 the quick save, 5 the game set aside in coop.");
  return {
      {"on_damage",
       "The player or an actor loses HP: a blow, or the player's poison or equipment drain.",
       {field("target", "string", "\"player\" or \"actor\"."), field("actor", "integer", "The actor's slot; -1 for the player."),
        field("kind", "integer", "The actor's definition id; -1 for the player."),
        writable("amount", "HP lost; 0 for none.", 0, 65535),
        field("by_player", "boolean", "The player made the blow; false for the player's own damage."),
        field("cause", "string", "\"blow\", \"poison\" or \"equipment\".")}},
      {"on_kill",
       "A blow killed an actor.",
       {field("actor", "integer", "The actor's slot."), field("kind", "integer", "The actor's definition id."),
        writable("experience", "EXP the player gets; 0 unless the player made the kill.", 0, 32767),
        field("by_player", "boolean", "The player made the killing blow.")}},
      {"on_drop",
       "A dying actor drops its gold and item.",
       {field("actor", "integer", "The actor's slot."), field("kind", "integer", "The actor's definition id."),
        writable("gold", "The gold that falls; 0 for none.", 0, 65535),
        writable("item", "The item that falls; -1 for none. 39, the gold coin, falls as none.", -1, 254)}},
      {"on_level_up", "The player reached a new level.", {field("level", "integer", "The new level.")}},
      {"on_item_pickup",
       "The player takes an item from the ground or a container.",
       {field("item", "integer", "The item id."), {"cancel", "boolean", "true leaves the item where it lies.", true, 0, 0}}},
      {"on_use_item",
       "The player chose a mod's item in the Use list.",
       {field("item", "integer", "The item id."),
        {"used", "boolean", "true closes the menus, as a used item does.", true, 0, 0}}},
      {"on_map_load",
       "A floor's map was loaded.",
       {field("floor", "integer", "1 to 5."), field("map_variant", "integer", "0 the default, 1 floor 5's entry.")}},
      {"on_floor_change",
       "The floor differs from the one last loaded.",
       {field("from", "integer", "The floor last loaded; 0 before any."), field("to", "integer", "The floor now loaded.")}},
      {"on_dialogue",
       "A dialogue page is shown.",
       {field("floor", "integer", "1 to 5."), field("character", "integer", "The character's id."),
        field("stage", "integer", "The dialogue's stage."), field("page", "integer", "The page within the stage.")}},
      {"on_shop",
       "A shop opens.",
       {field("bank", "integer", "The shop's stock bank."),
        {"cancel", "boolean", "true keeps the shop closed.", true, 0, 0}}},
      {"on_death", "The player dies, before the revival or restart.", {}},
      {"on_save", "The game is saved, after its save data is written.", {slot}},
      {"on_load_game", "A save is loaded, after its save data is read.", {slot}},
  };
}

// Raises one event when the mods may hear it; false (values untouched) when they may not.
bool raise_event(std::string_view event, std::span<quenlor::ModEventValue> values) {
  quenlor::ModHost* host = mod_host();
  // On false the array still holds what the caller put in, so a caller may either return early or
  // simply read its own defaults back.
  if (!host || coop_world_in_play()) return false;
  host->raise(event, values);
  refresh_mod_play();
  return true;
}
}  // namespace qv::ext

namespace qv {
namespace {
using quenlor::ModEventValue;
// Indexed by HpDrain, so the order must follow that enum: Poison 0, Equipment 1.
constexpr std::string_view DRAIN_CAUSES[2] = {"poison", "equipment"};

int raise_player_damage(std::string_view cause, int hp) {
  // The unsigned cast lets one comparison catch both ends: -1 turns into 4294967295 and is
  // returned unchanged, as is 65536 or more, without an event.
  if (static_cast<unsigned>(hp) >= 65536) return hp;
  ModEventValue values[] = {std::string_view("player"), std::int64_t{-1}, std::int64_t{-1}, std::int64_t{hp}, false,
                            cause};
  if (!ext::raise_event("on_damage", values)) return hp;
  return static_cast<int>(std::get<std::int64_t>(values[3]));
}

// Returns the flag a handler may set. It starts as false and stays so when no event is raised, so
// without mods nothing is cancelled and no item counts as used.
bool raise_cancel(std::string_view event, std::int64_t first) {
  ModEventValue values[] = {first, false};
  ext::raise_event(event, values);
  return std::get<bool>(values[1]);
}

// Accepts -1 for none, the disc's 0 to 79 and the mods' 160 to 254. The gap from 80 to 159 is
// refused.
bool is_drop_item(std::int64_t item) { return item == -1 || (item >= 0 && item < 80) || (item >= 160 && item <= 254); }
}  // namespace

int mods_player_damaged(int hp) { return raise_player_damage("blow", hp); }

int mods_player_drained(HpDrain cause, int hp) {
  // The mask keeps the index inside the two causes whatever value the enum carries.
  return raise_player_damage(DRAIN_CAUSES[static_cast<int>(cause) & 1], hp);
}

std::uint32_t mods_actor_damaged(const ActorHit& hit) {
  if (hit.loss >= 65536) return hit.loss;
  ModEventValue values[] = {std::string_view("actor"), std::int64_t{hit.slot}, std::int64_t{hit.definition_id},
                            std::int64_t{hit.loss},    hit.by_player,          std::string_view("blow")};
  if (!ext::raise_event("on_damage", values)) return hit.loss;
  return static_cast<std::uint32_t>(std::get<std::int64_t>(values[3]));
}

std::uint16_t mods_actor_killed(const ActorHit& hit, std::int16_t experience) {
  // Kills by others are still raised, but with 0 experience, and the mods' answer to them is not
  // used.
  const std::int64_t raised = hit.by_player ? experience : 0;
  const auto given = static_cast<std::uint16_t>(experience);
  // A negative value goes back with its bits unchanged and raises no event: -5 returns as 65531.
  if (raised < 0 || raised > 32767) return given;
  ModEventValue values[] = {std::int64_t{hit.slot}, std::int64_t{hit.definition_id}, raised, hit.by_player};
  if (!ext::raise_event("on_kill", values) || !hit.by_player) return given;
  return static_cast<std::uint16_t>(std::get<std::int64_t>(values[2]));
}

ActorDrop mods_actor_drops(ActorDrop drop) {
  if (!is_drop_item(drop.item)) return drop;
  ModEventValue values[] = {std::int64_t{drop.slot}, std::int64_t{drop.definition_id}, std::int64_t{drop.gold},
                            std::int64_t{drop.item}};
  if (!ext::raise_event("on_drop", values)) return drop;
  ActorDrop answer = drop;
  answer.gold = static_cast<std::uint16_t>(std::get<std::int64_t>(values[2]));
  const auto item = static_cast<std::int16_t>(std::get<std::int64_t>(values[3]));
  // The field's bounds, -1 to 254, also admit numbers that are no item. An answer of 100 is
  // dropped and the original item kept, while a changed gold amount still counts.
  if (is_drop_item(item)) answer.item = item;
  // A mod cannot turn another drop into item 39: 12 answered with 39 falls as nothing. A drop that
  // was 39 from the start stays 39.
  if (answer.item == 39 && drop.item != 39) answer.item = -1;
  return answer;
}

void mods_level_up(std::uint8_t level) {
  ModEventValue values[] = {std::int64_t{level}};
  ext::raise_event("on_level_up", values);
}

// The flag is inverted here: true lets the pickup go on, which is also the result when no event is
// raised.
bool mods_item_picked_up(std::uint16_t item) { return !raise_cancel("on_item_pickup", item); }

// Not inverted, unlike the pickup: the menus close only if a handler set the flag.
bool mods_item_used(std::uint16_t item) { return raise_cancel("on_use_item", item); }

void mods_dialogue(std::uint8_t floor, std::uint8_t character, std::uint8_t stage, std::uint8_t page) {
  ModEventValue values[] = {std::int64_t{floor}, std::int64_t{character}, std::int64_t{stage}, std::int64_t{page}};
  ext::raise_event("on_dialogue", values);
}

bool mods_shop_opened(std::uint8_t bank) { return !raise_cancel("on_shop", bank); }

void mods_player_died() { ext::raise_event("on_death", {}); }

void mods_new_game() {
  quenlor::ModHost* host = ext::mod_host();
  if (host && !coop_world_in_play()) host->load_save_tables("{}");
}

void mods_floor_loaded(std::uint8_t floor, std::uint8_t variant) {
  ext::ModGameState& state = ext::mod_game_state();
  // Cleared first, or kinds from the floor before would still count as present. This runs ahead of
  // the co-op return, so the list is also current in a co-op world.
  std::fill(std::begin(state.kinds_on_floor), std::end(state.kinds_on_floor), false);
  for (const QvActor& actor : actor_state.actors)
    if (actor.slot_state != 255 && actor.definition_id <= 31) state.kinds_on_floor[actor.definition_id] = true;
  // Leaving here keeps last_floor as it was, so the first floor loaded after co-op is compared
  // with the last one before it.
  if (coop_world_in_play()) return;
  // Stored before the events go out, so the new floor is remembered even when nothing can be
  // raised. Going from 2 to 3 raises both events; loading 3 again raises only on_map_load.
  const std::uint8_t previous = std::exchange(state.last_floor, floor);
  ModEventValue loaded[] = {std::int64_t{floor}, std::int64_t{variant}};
  if (!ext::raise_event("on_map_load", loaded) || floor == previous) return;
  ModEventValue change[] = {std::int64_t{previous}, std::int64_t{floor}};
  ext::raise_event("on_floor_change", change);
}

bool mods_quick_load_confirmed() {
  if (ext::mods_save_info(SAVE_SLOT_QUICK).differences.empty()) return true;
  ext::ModGameState& state = ext::mod_game_state();
  const std::uint64_t now = SDL_GetTicks();
  // The second press must come less than 5000 ms after the warning: warned at 10000, a press at
  // 14999 loads, while one at 15000 warns again. A stored time of 0 means no warning is pending,
  // and it is set back to 0 on success so that the next such load asks anew.
  if (state.warned_at_ms != 0 && now - state.warned_at_ms < 5000) {
    state.warned_at_ms = 0;
    return true;
  }
  state.warned_at_ms = now;
  host_show_message("This quick save was made with other mods. Press quick load again to load it.");
  return false;
}
}  // namespace qv
