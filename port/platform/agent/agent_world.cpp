// port/platform/agent/agent_world.cpp: the agent's creature and effect views and its world actions,
// checked when a command arrives and carried out at the top of the next pass of the main loop.
#include "port/platform/agent/agent_world.h"

#include <algorithm>
#include <optional>

#include "libquenlor/src/agent/agent_server.h"
#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/mods/mod_floors.h"
#include "port/ext/mods/mod_game.h"
#include "port/platform/agent/agent.h"
#include "port/platform/fuzz/fuzz_world.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/session/game.h"
#include "src/game/items/item_stock.h"
#include "src/game/items/item_use.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/game/resources/floor_resources_extras.h"

namespace qv {
namespace {
// Lists creatures and effects as JSON on the spot, but turns most commands that change the world
// into pending requests. Such a command checks its words, fills a slot shared by the file and
// answers ok before anything has happened. agent_between_updates later empties the slots in a
// fixed order, with the floor change ahead of the move, so both can be sent for the same pass.
// Aiming is the exception: it sets the magic target at once.
struct Cell {
  std::int32_t x, z;
};
// item is an index into the player's stock, or 255 for gold. count is signed: a negative one takes
// away.
struct Give {
  std::int32_t item, count;
};

// One optional slot per action: a later command replaces a value still pending.
std::optional<Give> give_request;
std::optional<std::uint16_t> hit_request;
std::optional<std::int32_t> hurt_request;
std::optional<std::uint8_t> take_request;
std::optional<std::int32_t> warp_request;
std::optional<Cell> move_request;
// The kind is kept apart from the flag and replaced by each accepted cast, so a plain cast sent
// after a lightning one in the same pass gives a fire ball.
bool cast_request = false;
std::uint8_t cast_kind = QV_MAGIC_FIRE_BALL;

bool whole_in(const std::string& word, std::int32_t low, std::int32_t high, std::int32_t& value) {
  return agent_whole_number(word, value) && value >= low && value <= high;
}

// from is set between quotes without escaping, so it must be plain text; the callers pass
// literals.
std::string effect_entry(int slot, const QvEffectRecord& record, const char* from) {
  return "{\"slot\":" + std::to_string(slot) + ",\"kind\":" + std::to_string(record.kind) +
         ",\"from\":\"" + from + "\"}";
}
}  // namespace

std::string agent_position_text(const VECTOR& v) {
  return "[" + std::to_string(v.vx) + "," + std::to_string(v.vy) + "," + std::to_string(v.vz) + "]";
}

bool agent_whole_number(const std::string& word, std::int32_t& value) {
  const char* p = word.c_str();
  bool negative = false;
  // Compares the sign and steps past it in one expression. A lone sign then meets the end of the
  // word and is refused below.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '\0') return false;
  long long magnitude = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Growth stops once the magnitude passes 2^31, so a word of any length cannot overflow the
    // 64-bit sum, while its remaining characters are still checked. "99999999999" stops at
    // 9999999999 and is clamped to 2147483647.
    if (magnitude <= 0x80000000ll) magnitude = magnitude * 10 + (*p - '0');
  }
  // The two ends differ by one: -2147483648 is kept, but +2147483648 becomes 2147483647.
  const long long signed_value =
      std::clamp(negative ? -magnitude : magnitude, -0x80000000ll, 0x7FFFFFFFll);
  value = static_cast<std::int32_t>(signed_value);
  return true;
}

// Skipped slots leave gaps in the numbers, so each entry carries its pool slot, the number that
// the hit command takes, and not its place in the list.
std::string do_actors(AgentArgs) {
  std::string list;
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
    const QvActor& actor = actor_state.actors[slot];
    if (actor.slot_state == QV_ACTOR_SLOT_FREE || actor.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE) {
      continue;
    }
    if (!list.empty()) list += ",";
    list += "{\"slot\":" + std::to_string(slot) +
            ",\"definition\":" + std::to_string(actor.definition_id) +
            ",\"action\":" + std::to_string(actor.action) +
            ",\"hp\":" + std::to_string(actor.health) + ",\"pos\":" + agent_position_text(actor.position) +
            ",\"target\":" + std::to_string(actor_target_players[slot]) + "}";
  }
  return quenlor::json_ok("actors", ",\"actors\":[" + list + "]");
}

// One slot number can appear several times, because the same index is looked up in the game's own
// records, in the shown records and in every player set. The from field tells these apart.
std::string do_effects(AgentArgs) {
  std::string list;
  auto add = [&list](int slot, const QvEffectRecord& record, const char* from) {
    if (record.type == QV_EFFECT_SLOT_FREE) return;
    if (!list.empty()) list += ",";
    list += effect_entry(slot, record, from);
  };
  for (int slot = 0; slot < QV_EFFECT_CAPACITY; ++slot) {
    const QvEffectSource source = effect_sources[slot];
    add(slot, effect_state.records[slot],
        source == QvEffectSource::Actor    ? "actor"
        : source == QvEffectSource::Player ? "player"
                                            : "other");
    add(slot, effect_shown_records[slot], "owner");
    for (const auto& set : effect_player_shown_records) add(slot, set[slot], "another player");
  }
  return quenlor::json_ok("effects", ",\"effects\":[" + list + "]");
}

std::string do_move(AgentArgs args) {
  if (args.size() != 2) return quenlor::json_error("move <cell_x> <cell_z>");
  if (coop_player_down()) return quenlor::json_error("the player is down");
  std::int32_t x = 0, z = 0;
  if (!whole_in(args[0], 0, 99, x) || !whole_in(args[1], 0, 99, z)) {
    return quenlor::json_error("cells are 0..99");
  }
  move_request = Cell{x, z};
  return quenlor::json_ok("move", "");
}

std::string do_warp(AgentArgs args) {
  const char* usage = "warp <floor 1..5, or a mod's floor from 6>";
  if (args.size() != 1) return quenlor::json_error(usage);
  if (coop_player_down()) return quenlor::json_error("the player is down");
  std::int32_t floor = 0;
  // Floors 1..5 pass on the range alone; 6..21 must also be loadable from a mod.
  if (!whole_in(args[0], 1, 21, floor) || (floor > 5 && !mod_floor_loadable(floor))) return quenlor::json_error(usage);
  // Asks about the same variant that the floor change will use later, so missing files are
  // answered as an error here and not met in the middle of the change.
  if (!map_resources_present(floor, floor == 5 ? QV_FLOOR5_ENTRY_VARIANT : QV_MAP_VARIANT_DEFAULT)) {
    return quenlor::json_error("floor " + std::to_string(floor) + "'s files are not in the game data");
  }
  // In a room the floor sharing decides who runs a floor: reloading the one the player is on
  // behind the host's back would leave it to no one.
  if (!ext::coop_floors_part().empty() && ext::coop_floors_floor() == floor) {
    return quenlor::json_error("already on floor " + std::to_string(floor));
  }
  warp_request = floor;
  return quenlor::json_ok("warp", "");
}

std::string do_cast(AgentArgs args) {
  if (args.size() > 1 || (args.size() == 1 && args[0] != "lightning")) {
    return quenlor::json_error("cast [lightning]");
  }
  if (coop_player_down()) return quenlor::json_error("the player is down");
  cast_kind = args.empty() ? QV_MAGIC_FIRE_BALL : QV_MAGIC_LIGHTNING_BOLT;
  cast_request = true;
  return quenlor::json_ok("cast", "");
}

std::string do_hit(AgentArgs args) {
  const char* usage = "hit <slot 0..127> [aim]";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "aim")) {
    return quenlor::json_error(usage);
  }
  std::int32_t slot = 0;
  if (!whole_in(args[0], 0, QV_ACTOR_POOL_SIZE - 1, slot)) return quenlor::json_error(usage);
  if (args.size() == 2) {
    // Takes effect now, without waiting for the next pass, and leaves a pending hit as it was.
    actor_state.player_magic_target = &actor_state.actors[slot];
  } else {
    hit_request = static_cast<std::uint16_t>(slot);
  }
  return quenlor::json_ok("hit", "");
}

std::string do_give(AgentArgs args) {
  if (args.size() != 2) return quenlor::json_error("give <item> <count>");
  std::int32_t item = 0, count = 0;
  // The two bands leave out 80..159. The top value 255 is turned into gold on delivery and so
  // never indexes the stock.
  const bool item_fits = agent_whole_number(args[0], item) &&
                         ((item >= 0 && item <= 79) || (item >= 160 && item <= 255));
  if (!item_fits || !whole_in(args[1], -100000, 100000, count)) {
    return quenlor::json_error(
        "items are 0..79 or a mod's, or 255 for gold; counts -100000..100000");
  }
  give_request = Give{item, count};
  return quenlor::json_ok("give", "");
}

std::string do_hurt(AgentArgs args) {
  if (args.size() != 1) return quenlor::json_error("hurt <hp>");
  if (coop_player_down()) return quenlor::json_error("the player is down");
  std::int32_t hp = 0;
  // The lower bound of 1 keeps the command from healing: the amount is negated before it reaches
  // the player's HP.
  if (!whole_in(args[0], 1, 9999, hp)) return quenlor::json_error("hurt <hp 1..9999>");
  hurt_request = hp;
  return quenlor::json_ok("hurt", "");
}

std::string do_object(AgentArgs args) {
  const char* usage = "object <slot 0..189> [take]";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "take")) {
    return quenlor::json_error(usage);
  }
  std::int32_t slot = 0;
  if (!whole_in(args[0], 0, QV_MAP_OBJECT_POOL_SIZE - 1, slot)) return quenlor::json_error(usage);
  // The highest slot, 189, fits the byte that the request holds.
  if (args.size() == 2) take_request = static_cast<std::uint8_t>(slot);
  // The id is read before a take is carried out, so the answer to a take still names what the slot
  // held.
  return quenlor::json_ok("object",
                          ",\"id\":" + std::to_string(map_object_state.objects[slot].object_id));
}

// A request slot added above must be emptied here too, or it would carry over into whatever
// follows the reset.
void agent_world_reset() {
  give_request.reset();
  hit_request.reset();
  hurt_request.reset();
  take_request.reset();
  warp_request.reset();
  move_request.reset();
  cast_request = false;
  cast_kind = QV_MAGIC_FIRE_BALL;
}

// Each request is moved out of its slot before it acts, so it runs once. The player's state may
// have changed since the command was accepted, so what matters is tested again here.
void agent_between_updates() {
  QvPlayerState& player = player_state;
  if (give_request) {
    const Give give = *std::exchange(give_request, std::nullopt);
    if (give.item == 255) {
      // Gold is unsigned and the count may be negative, so the sum is made in 64 bits and then
      // held to the 32-bit range: 50 gold and a count of -80 give 0 and do not wrap round.
      const long long gold = static_cast<long long>(player.gold) + give.count;
      player.gold = static_cast<std::uint32_t>(std::clamp(gold, 0ll, 0xFFFFFFFFll));
    } else {
      std::uint8_t& count = item_stock[QV_ITEM_STOCK_PLAYER][give.item];
      // The sum is made as an int and held to 0..99 before it goes back into a byte: 95 and 10
      // give 99, 3 and -5 give 0.
      count = static_cast<std::uint8_t>(std::clamp(count + give.count, 0, 99));
    }
  }
  if (hit_request) {
    const std::uint16_t slot = *std::exchange(hit_request, std::nullopt);
    // A free slot holds no actor: a blow there would strike and reward a creature that is not there.
    if (actor_state.actors[slot].slot_state != QV_ACTOR_SLOT_FREE) {
      // The attack values are read at delivery, so a change made since the command counts.
      actor_apply_damage(slot, player.physical_power, player.cutting_attack, player.striking_attack,
                         player.piercing_attack, player.holy_attack, player.fire_attack, 5000,
                         QV_ACTOR_DAMAGE_CREDIT_PLAYER);
    }
  }
  if (cast_request) {
    cast_request = false;
    // The requested magic stands in for the player's own selection only during the call, and the
    // selection is put back afterwards.
    const QvEffectKind selected = player.selected_magic_id;
    player.selected_magic_id = static_cast<QvEffectKind>(cast_kind);
    effect_spawn_source = QvEffectSource::Player;
    magic_cast();
    // Goes back to Other, not to a remembered value, so later spawns are not marked as the
    // player's.
    effect_spawn_source = QvEffectSource::Other;
    player.selected_magic_id = selected;
  }
  if (hurt_request) {
    const std::int32_t hp = *std::exchange(hurt_request, std::nullopt);
    // The loss goes the poison's way, so mods hear of it as a drain and may change it.
    if (!coop_player_down() && player.update_state != 255) {
      // The mods' answer is the loss to apply, and zero leaves the HP alone. It is negated because
      // player_adjust_hp takes a signed change.
      const int loss = mods_player_drained(HpDrain::Poison, hp);
      if (loss != 0) player_adjust_hp(-loss);
    }
  }
  if (take_request) {
    // Only the object's slot is freed; nothing is added to the player's stock here.
    map_object_state.objects[*std::exchange(take_request, std::nullopt)].object_id =
        QV_MAP_OBJECT_FREE;
  }
  if (warp_request) {
    const std::int32_t floor = *std::exchange(warp_request, std::nullopt);
    // The floor changes first, so that the open cell is looked up on the new floor. If none is
    // found, the player stays where the change put them.
    player_warp_change_floor(floor, floor == 5 ? QV_FLOOR5_ENTRY_VARIANT : QV_MAP_VARIANT_DEFAULT);
    if (const auto cell = first_open_cell()) player_move_to_cell(cell->first, cell->second);
  }
  // Comes last, so a move sent along with a warp lands on the new floor and overrides the open
  // cell chosen above.
  if (move_request) {
    const Cell cell = *std::exchange(move_request, std::nullopt);
    player_move_to_cell(cell.x, cell.z);
  }
}
}  // namespace qv
