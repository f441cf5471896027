// port/platform/fuzz/fuzz_checks.cpp: the fuzzer's invariant checks on the player, the pack and the
// references between the game's fixed tables.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "port/platform/fuzz/fuzz_game.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"

namespace qv {
namespace {
using Problem = std::optional<std::string>;

// Ids whose count items() requires to be zero. 78 is the one that QV_TEST_FUZZ_BREAK puts in the
// pack, so taking it out of this list would make that test switch report nothing.
constexpr int UNUSED_ITEMS[] = {12, 18, 25, 31, 65, 66, 71, 72, 77, 78, 79};
constexpr int WORLD_LIMIT = 199999;  // the far edge of the 100 by 100 cells of 2000 units
// The most HP or MP a player can have: a level-up and the mods' rules keep both maxima within it.
constexpr unsigned VITALS_LIMIT = 9999;

// Null is always fine; otherwise the address must lie within the table's storage.
template <typename T, std::size_t N>
bool outside(const void* reference, const T (&table)[N]) {
  if (reference == nullptr) return false;
  // Compared as integers, because ordering pointers into unrelated objects has no specified result
  // in C++. The end is exclusive, and an address in the middle of an entry still passes: only the
  // storage range is tested, not the alignment to an entry.
  const auto address = reinterpret_cast<std::uintptr_t>(reference);
  const auto first = reinterpret_cast<std::uintptr_t>(&table[0]);
  return address < first || address >= first + sizeof table;
}

std::string points_outside(const std::string& name) { return name + " points outside its table"; }

// Current values may equal their maxima but not exceed them: 120 of 100 HP is reported, 100 of 100
// is not. The text gives both pairs whichever of them failed.
Problem vitals() {
  const QvPlayerVitals& v = player_state.vitals;
  if (v.current_hp <= v.maximum_hp && v.current_mp <= v.maximum_mp && v.maximum_hp <= VITALS_LIMIT &&
      v.maximum_mp <= VITALS_LIMIT) {
    return std::nullopt;
  }
  char text[64];
  std::snprintf(text, sizeof text, "hp %u/%u mp %u/%u", v.current_hp, v.maximum_hp, v.current_mp,
                v.maximum_mp);
  return text;
}

// The highest floor may not lie below the current one, so floor 3 with highest 2 is reported
// although both are within 1 to 5.
Problem progress() {
  const QvPlayerProgressState& p = player_state.progress_state;
  const bool fine = p.current_floor >= 1 && p.current_floor <= 5 && p.highest_floor >= 1 &&
                    p.highest_floor <= 5 && p.highest_floor >= p.current_floor && p.level != 0;
  if (fine) return std::nullopt;
  return "floor " + std::to_string(p.current_floor) + " highest " + std::to_string(p.highest_floor) +
         " level " + std::to_string(p.level);
}

// Division truncates toward zero, so a position of -1 would give cell 0 and look valid; callers
// rule out bad positions with fuzz_position_problem() first. At the far edge 199999 / 2000 gives
// 99, the last cell.
int cell_x() { return player_state.camera_position.vx / 2000; }
int cell_z() { return player_state.camera_position.vz / 2000; }

Problem cell() {
  // A position off the map is left to the "position" check, so one fault is not reported a second
  // time as a wrong cell.
  if (fuzz_position_problem()) return std::nullopt;
  const QvMapCellCoordinates recorded = player_state.motion_state.map_cell;
  if (recorded.x == cell_x() && recorded.z == cell_z()) return std::nullopt;
  return "cell " + std::to_string(recorded.x) + "," + std::to_string(recorded.z) + " but at " +
         std::to_string(cell_x()) + "," + std::to_string(cell_z());
}

Problem in_rock() {
  if (fuzz_position_problem()) return std::nullopt;
  // The position test above also keeps this index within cells 0 to 99 on both axes. x steps along
  // a row and z picks the row; a zero entry is what this check reports as rock.
  if (map_collision_grid[cell_x() + cell_z() * QV_MAP_GRID_SIZE] != 0) return std::nullopt;
  return "floor " + std::to_string(player_state.progress_state.current_floor) + " cell " +
         std::to_string(cell_x()) + "," + std::to_string(cell_z());
}

Problem items() {
  for (int id = 0; id < 80; ++id) {
    const int count = item_stock[QV_ITEM_STOCK_PLAYER][id];
    const bool unused =
        std::find(std::begin(UNUSED_ITEMS), std::end(UNUSED_ITEMS), id) != std::end(UNUSED_ITEMS);
    // A count of 100 or more is wrong for every id, and for an unused one anything but 0 is: one
    // piece of item 78 gives "item 78 count 1". The first bad id ends the search, so later ones
    // are not named.
    if (count >= 100 || (unused && count != 0)) {
      return "item " + std::to_string(id) + " count " + std::to_string(count);
    }
  }
  return std::nullopt;
}

Problem equipment() {
  const QvPlayerState& p = player_state;
  // The five worn pieces all point into the one armour table, so pairing each with its name lets a
  // single loop test them. An empty slot passes, since outside() accepts null.
  const struct {
    const void* reference;
    const char* name;
  } armour[] = {
      {p.equipped_head_armor_record, "head armour"}, {p.equipped_body_armor_record, "body armour"},
      {p.equipped_shield_record, "shield"},          {p.equipped_arm_armor_record, "arm armour"},
      {p.equipped_leg_armor_record, "leg armour"},
  };
  if (outside(p.equipped_weapon_record, weapon_records.entries)) return points_outside("weapon");
  for (const auto& worn : armour) {
    if (outside(worn.reference, armor_records.entries)) return points_outside(worn.name);
  }
  if (outside(p.selected_magic_record, effect_state.magic.entries)) return points_outside("magic");
  if (outside(p.weapon_animation_cache, animation_cache_records)) {
    return points_outside("weapon animation");
  }
  return std::nullopt;
}

Problem actors() {
  if (outside(actor_state.current_actor, actor_state.actors)) return points_outside("current actor");
  if (outside(actor_state.player_magic_target, actor_state.actors)) return points_outside("target");
  if (outside(actor_state.current_definition, actor_state.definitions.entries)) {
    return points_outside("current definition");
  }
  for (int index = 0; index < QV_ACTOR_POOL_SIZE; ++index) {
    const QvActor& actor = actor_state.actors[index];
    // A free slot is skipped whole, so whatever values remain in it cannot raise a problem. In an
    // occupied slot the definition id may go up to 11 and the tiles up to 99.
    if (actor.slot_state == QV_ACTOR_SLOT_FREE) continue;
    if (actor.definition_id > 11 || actor.tile_x > 99 || actor.tile_z > 99) {
      return "actor " + std::to_string(index) + " definition " + std::to_string(actor.definition_id) +
             " tile " + std::to_string(actor.tile_x) + "," + std::to_string(actor.tile_z);
    }
    if (outside(actor.animation_record, animation_cache_records)) {
      return points_outside("actor " + std::to_string(index) + " animation");
    }
  }
  return std::nullopt;
}

// Effect records carry no animation reference in this game's layout; the events do.
Problem effects() {
  for (int index = 0; index < QV_MAP_EVENT_COUNT; ++index) {
    if (outside(map_runtime_state.events[index].animation_record, animation_cache_records)) {
      return points_outside("event " + std::to_string(index) + " animation");
    }
  }
  // These shared references are tested after the events' own animations, so a bad event animation
  // hides a bad current effect, magic or event in the same pass.
  if (outside(effect_state.current_record, effect_state.records)) return points_outside("current effect");
  if (outside(effect_state.current_magic, effect_state.magic.entries)) return points_outside("current magic");
  if (outside(map_runtime_state.current_event, map_runtime_state.events)) {
    return points_outside("current event");
  }
  return std::nullopt;
}
}  // namespace

// Besides being the "position" check, this guards cell() and in_rock(), and fuzz_between_updates()
// records coverage only when it returns nothing. Skipping the check by name therefore leaves those
// guards working.
Problem fuzz_position_problem() {
  const VECTOR& at = player_state.camera_position;
  // The unsigned cast tests both ends with one comparison: -1 becomes 4294967295 and fails the
  // upper limit. Only vx and vz are tested; the height vy is not.
  if (static_cast<std::uint32_t>(at.vx) <= WORLD_LIMIT && static_cast<std::uint32_t>(at.vz) <= WORLD_LIMIT) {
    return std::nullopt;
  }
  return "at " + std::to_string(at.vx) + ", " + std::to_string(at.vz);
}

// fuzz_config() matches these names against the QV_FUZZ_SKIP list, so renaming one changes what a
// skip setting has to say. Each function reads the live game state at the moment it is called and
// returns nothing when all is well.
std::vector<quenlor::FuzzInvariant> fuzz_invariants() {
  return {
      {"vitals", vitals},       {"progress", progress},   {"position", fuzz_position_problem},
      {"cell", cell},           {"in-rock", in_rock},     {"items", items},
      {"equipment", equipment}, {"actors", actors},       {"effects", effects},
  };
}
}  // namespace qv
