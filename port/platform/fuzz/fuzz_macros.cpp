// port/platform/fuzz/fuzz_macros.cpp: the fuzzer's game actions: warp, goto, quick save and load, the
// item kit and the strong player.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/automap.h"
#include "port/platform/fuzz/fuzz_game.h"
#include "port/platform/fuzz/fuzz_reflect.h"
#include "port/platform/fuzz/fuzz_world.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/items/item_use.h"
#include "src/game/player/player.h"
#include "src/game/resources/floor_resources_extras.h"

namespace qv {
namespace {
// Supplies the macro table through which the fuzzer acts on the game. A choose operation makes the
// argument text, or nothing when the macro cannot apply now; the run operation reads that text
// back and returns whether it was accepted. Save and load only leave a request number in the
// shared `fuzz` state instead of touching storage themselves. A warp sets `goto_due`, and while
// that is nonzero no save or load is chosen. Kit and strong write straight into the player's
// stock, magic and vitals.
constexpr int KIT_SKIPPED[] = {12, 18, 25, 31, 65, 66, 71, 72, 77};  // ids no item uses
constexpr int KIT_MAGICS = 9;                                       // the player's spells

std::optional<std::string> warp_choose(quenlor::FuzzRandom& random) {
  std::int32_t floor = random.between(1, 4);
  // Four draws cover the four other floors evenly by stepping over the current one: on floor 3,
  // draws 1 and 2 stay, while 3 and 4 become 4 and 5.
  if (floor >= player_state.progress_state.current_floor) ++floor;
  if (fuzz_floor_present(floor)) return std::to_string(floor);
  // The data lacks that floor: another one it holds, or no warp now.
  const std::optional<std::int32_t> other = fuzz_floor_present_other(random, player_state.progress_state.current_floor);
  if (!other) return std::nullopt;
  return std::to_string(*other);
}

bool warp_run(const std::string& args) {
  const long floor = std::strtol(args.c_str(), nullptr, 10);
  // `strtol` gives 0 for text without a number, so the range check refuses that as well.
  if (floor < 1 || floor > 5) return false;
  if (!fuzz_floor_present(static_cast<std::int32_t>(floor))) {
    quenlor::fuzz_note("warp-refused " + args + ": the floor's files are not in the game data");
    return false;
  }
  player_warp_change_floor(static_cast<std::int32_t>(floor),
                           floor == 5 ? QV_FLOOR5_ENTRY_VARIANT : QV_MAP_VARIANT_DEFAULT);
  // Two updates ahead of now: a warp at update 100 sets 102. Until this is 0 again, `save_choose`
  // and `load_choose` offer nothing.
  fuzz.goto_due = fuzz.updates + 2;
  return true;
}

bool goto_run(const std::string& args) {
  int x = 0, z = 0;
  if (std::sscanf(args.c_str(), "%d %d", &x, &z) != 2) return false;
  return player_move_to_cell(x, z);
}

std::optional<std::string> save_choose(quenlor::FuzzRandom&) {
  if (classic_mode || fuzz.goto_due != 0) return std::nullopt;
  return std::string();
}

bool save_run(const std::string&) {
  if (classic_mode) return false;
  fuzz.quick_request = 1;
  fuzz.has_quick_save = true;  // the save is taken to succeed
  return true;
}

std::optional<std::string> load_choose(quenlor::FuzzRandom&) {
  if (!fuzz.quick_save_known) {
    // Storage is looked at once only, on the first call. A save already requested by `save_run`
    // counts without reading the card, and a read that ends in anything but SAVE_DONE counts as no
    // quick save.
    fuzz.quick_save_known = true;
    std::vector<std::uint8_t> card(SAVE_CARD_BYTES);
    fuzz.has_quick_save = fuzz.has_quick_save || save_card_read(SaveCard::Quick, card.data()) == SAVE_DONE;
  }
  if (classic_mode || !fuzz.has_quick_save || fuzz.goto_due != 0) return std::nullopt;
  return std::string();
}

bool load_run(const std::string&) {
  if (classic_mode) return false;
  fuzz.quick_request = 2;
  return true;
}

bool kit_run(const std::string&) {
  for (int id = 0; id <= 77; ++id) {
    if (std::find(std::begin(KIT_SKIPPED), std::end(KIT_SKIPPED), id) != std::end(KIT_SKIPPED)) continue;
    std::uint8_t& count = item_stock[QV_ITEM_STOCK_PLAYER][id];
    // Only empty entries are raised, so the counts of items already held stay as they are.
    if (count == 0) count = 1;
  }
  for (int magic = 0; magic < KIT_MAGICS; ++magic)
    effect_state.magic.entries[magic].learned = QV_MAGIC_LEARNED;
  return true;
}

bool strong_run(const std::string&) {
  QvPlayerVitals& vitals = player_state.vitals;
  vitals.maximum_hp = vitals.current_hp = vitals.maximum_mp = vitals.current_mp = 999;
  return true;
}
}  // namespace

bool fuzz_floor_present(std::int32_t floor) {
  return map_resources_present(floor, floor == 5 ? QV_FLOOR5_ENTRY_VARIANT : QV_MAP_VARIANT_DEFAULT);
}

std::optional<std::int32_t> fuzz_floor_present_other(quenlor::FuzzRandom& random, std::int32_t except) {
  std::vector<std::int32_t> present;
  for (std::int32_t floor = 1; floor <= 5; ++floor) {
    if (floor != except && fuzz_floor_present(floor)) present.push_back(floor);
  }
  if (present.empty()) return std::nullopt;
  // `below` gives an index under the size, so the list must not be empty here; the return above
  // sees to that.
  return present[random.below(static_cast<std::uint32_t>(present.size()))];
}

std::optional<std::string> fuzz_open_cell_text(quenlor::FuzzRandom& random) {
  const AutomapSnapshot& map = *automap_snapshot();
  if (map.floor != player_state.progress_state.current_floor) return std::nullopt;
  auto open = [&](int x, int z) { return map.cells[x + z * AUTOMAP_SIZE] == 2; };
  std::vector<std::pair<int, int>> cells;
  // The border is left out because each cell's four neighbours are read too: with 1 to 98, the
  // lookups stay within 0 to 99.
  for (int z = 1; z <= 98; ++z) {
    for (int x = 1; x <= 98; ++x) {
      if (open(x, z) && open(x - 1, z) && open(x + 1, z) && open(x, z - 1) && open(x, z + 1)) {
        cells.emplace_back(x, z);
      }
    }
  }
  if (cells.empty()) return std::nullopt;
  const auto& [x, z] = cells[random.below(static_cast<std::uint32_t>(cells.size()))];
  return std::to_string(x) + " " + std::to_string(z);
}

std::vector<quenlor::FuzzMacro> fuzz_macro_table() {
  return {
      {"warp", 4, warp_choose, warp_run, 60},
      {"goto", 3, fuzz_open_cell_text, goto_run, 30},
      {"save", 2, save_choose, save_run, 0},
      {"load", 2, load_choose, load_run, 30},
      {"raw", 0, fuzz_raw_choose, fuzz_raw_run, 0},
      {"call", 0, fuzz_call_choose, fuzz_call_run, 0},
      {"kit", 0, {}, kit_run, 0},
      {"strong", 0, {}, strong_run, 0},
  };
}
}  // namespace qv
