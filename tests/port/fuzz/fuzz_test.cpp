// tests/port/fuzz/fuzz_test.cpp: the fuzzer's game side: its invariant checks, macros, the
// configuration it reads from the QV_FUZZ variables and the hook drill's install.
#include "port/platform/fuzz/fuzz_game.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "generated/hook_list.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/agent/agent.h"
#include "port/platform/files/data_files.h"
#include "port/platform/host/automap.h"
#include "port/platform/fuzz/fuzz_reflect.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
// Runs the fuzzer's game side on hand-built global state. The fixture sets up a state that passes
// all invariant checks; a test then breaks something and compares what problems() gathers, a map
// from check name to detail text with no entry for a check that passes. Macros are looked up by
// name, then run with a text or asked to choose one, and their effects are read from qv::fuzz and
// the game's globals. Environment variables are process-wide as well, so tests that set them clear
// them again.
std::map<std::string, std::string> problems() {
  std::map<std::string, std::string> found;
  for (const quenlor::FuzzInvariant& invariant : qv::fuzz_invariants()) {
    if (const std::optional<std::string> detail = invariant.check()) found[invariant.name] = *detail;
  }
  return found;
}

// The result refers into the given table, so the table must outlive it; callers keep it in a local
// variable and do not pass a temporary. A missing name throws, since there is no macro to refer
// to.
const quenlor::FuzzMacro& macro(const std::vector<quenlor::FuzzMacro>& table, const std::string& name) {
  for (const quenlor::FuzzMacro& m : table) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no macro " + name);
}

class Fuzz : public testing::Test {
 protected:
  // Also called between the cases of EachCheckReportsItsText, so it has to restore everything
  // those cases break. A new case that touches other state needs a matching reset here.
  void SetUp() override {
    qvtest::reset_open_floor();
    qv::fuzz_reset();
    qv::classic_mode = false;
    std::memset(item_stock, 0, sizeof item_stock);
    // Only the slot state is reset; other fields keep old values, which do not matter because the
    // checks skip free slots.
    for (QvActor& actor : actor_state.actors) actor.slot_state = QV_ACTOR_SLOT_FREE;
    actor_state.current_actor = nullptr;
    actor_state.current_definition = nullptr;
    actor_state.player_magic_target = nullptr;
    effect_state.current_magic = nullptr;
    effect_state.current_record = nullptr;
    map_runtime_state.current_event = nullptr;
    for (QvMapEvent& event : map_runtime_state.events) event.animation_record = nullptr;
    QvPlayerState& p = player_state;
    p.progress_state = {1, 0, QV_FLOOR_1, QV_FLOOR_1};
    p.vitals = {100, 100, 10, 10};
    // Cells are 2000 units wide: 30999 / 2000 gives cell 15 and 1000 / 2000 gives cell 0. The
    // recorded map_cell below must agree or the "cell" check reports it; its x is the second
    // member.
    p.camera_position.vx = 30999;
    p.camera_position.vz = 1000;
    p.motion_state.map_cell = {0, 15};
    // The last entry that counts as inside the table; entries + 16 is reported as outside.
    p.equipped_weapon_record = &weapon_records.entries[15];
    p.equipped_shield_record = &armor_records.entries[0];
    p.selected_magic_record = nullptr;
    p.weapon_animation_cache = &animation_cache_records[11];
    p.equipped_head_armor_record = p.equipped_body_armor_record = nullptr;
    p.equipped_arm_armor_record = p.equipped_leg_armor_record = nullptr;
  }
  void TearDown() override {
    qvtest::leave_open_floor();
    qv::fuzz_reset();
  }
};

// The streamed text is evaluated only when the expectation fails, so begin() is not dereferenced
// on an empty map.
TEST_F(Fuzz, ChecksFindNothingOnASoundState) { EXPECT_TRUE(problems().empty()) << problems().begin()->second; }

TEST_F(Fuzz, EachCheckReportsItsText) {
  QvPlayerState& p = player_state;
  // A real, non-null address that lies in none of the tables, so the checks have to judge the
  // pointer by where it points. It is void so that each case can cast it to the type it needs.
  void* elsewhere = &p;  // no table's storage
  struct Case {
    const char* what;
    std::function<void()> breaks;
    // The whole map is compared, so a case also fails when some other check reports. An empty map
    // means that the state must be accepted.
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"hit points above the maximum",
       [&] {
         // The order is maximum hp, current hp, maximum mp, current mp: 120 of 100 and 5 of 10.
         // Only the hit points are wrong, but the detail gives both pairs.
         p.vitals = {100, 120, 10, 5};
       },
       {{"vitals", "hp 120/100 mp 5/10"}}},
      {"maxima of 9999, as a level-up or a mod's rules give them, are fine",
       [&] { p.vitals.maximum_hp = p.vitals.maximum_mp = 9999; },
       {}},
      {"magic maximum above 9999",
       [&] { p.vitals.maximum_mp = 10000; },
       {{"vitals", "hp 100/100 mp 10/10000"}}},
      {"level 0", [&] { p.progress_state.level = 0; }, {{"progress", "floor 1 highest 1 level 0"}}},
      {"highest floor below the floor",
       [&] { p.progress_state.current_floor = static_cast<QvFloorId>(3); },
       {{"progress", "floor 3 highest 1 level 1"}}},
      {"negative x, and no cell checks",
       [&] { p.camera_position.vx = -1; },
       {{"position", "at -1, 1000"}}},
      {"recorded cell behind",
       [&] { p.motion_state.map_cell.x = 14; },
       {{"cell", "cell 14,0 but at 15,0"}}},
      {"standing in rock",
       [&] { map_collision_grid[15] = QV_MAP_CELL_BLOCKED; },
       {{"in-rock", "floor 1 cell 15,0"}}},
      {"an unused item",
       [&] { item_stock[QV_ITEM_STOCK_PLAYER][18] = 1; },
       {{"items", "item 18 count 1"}}},
      {"a hundred of an item",
       [&] { item_stock[QV_ITEM_STOCK_PLAYER][3] = 100; },
       {{"items", "item 3 count 100"}}},
      {"ninety-nine are fine", [&] { item_stock[QV_ITEM_STOCK_PLAYER][3] = 99; }, {}},
      {"shield",
       [&] { p.equipped_shield_record = static_cast<QvArmorRecord*>(elsewhere); },
       {{"equipment", "shield points outside its table"}}},
      {"weapon past its table",
       [&] { p.equipped_weapon_record = weapon_records.entries + 16; },
       {{"equipment", "weapon points outside its table"}}},
      {"weapon animation",
       [&] { p.weapon_animation_cache = static_cast<QvAnimationCacheRecord*>(elsewhere); },
       {{"equipment", "weapon animation points outside its table"}}},
      {"current actor",
       [&] { actor_state.current_actor = static_cast<QvActor*>(elsewhere); },
       {{"actors", "current actor points outside its table"}}},
      {"an actor off the map",
       [&] {
         // SetUp only frees the slot, so it is zeroed first; a leftover animation pointer could
         // otherwise be reported instead of the tile.
         actor_state.actors[7] = {};
         // The slot must be in use, or the check passes over it.
         actor_state.actors[7].slot_state = QV_ACTOR_SLOT_PERSISTENT;
         actor_state.actors[7].definition_id = 2;
         actor_state.actors[7].tile_x = 100;
         actor_state.actors[7].tile_z = 5;
       },
       {{"actors", "actor 7 definition 2 tile 100,5"}}},
      {"a free slot is not looked at", [&] { actor_state.actors[9].definition_id = 40; }, {}},
      {"an actor's animation",
       [&] {
         // Zeroed fields pass the check, which leaves the pointer as the only thing to report.
         actor_state.actors[3] = {};
         actor_state.actors[3].slot_state = QV_ACTOR_SLOT_PERSISTENT;
         actor_state.actors[3].animation_record = static_cast<QvAnimationCacheRecord*>(elsewhere);
       },
       {{"actors", "actor 3 animation points outside its table"}}},
      {"an event's animation",
       [&] { map_runtime_state.events[2].animation_record = elsewhere; },
       {{"effects", "event 2 animation points outside its table"}}},
      {"current magic",
       [&] { effect_state.current_magic = static_cast<QvMagicRecord*>(elsewhere); },
       {{"effects", "current magic points outside its table"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases leave their damage in the globals; without a new setup it would show up in the results
    // of the cases after them.
    SetUp();
    c.breaks();
    EXPECT_EQ(problems(), c.expected);
  }
}

TEST_F(Fuzz, MacrosCheckTheirArguments) {
  const std::vector<quenlor::FuzzMacro> table = qv::fuzz_macro_table();
  // 0 and 6 lie just outside the floors 1 to 5.
  for (const char* args : {"0", "6", "up", ""}) EXPECT_FALSE(macro(table, "warp").run(args)) << args;
  EXPECT_EQ(qv::fuzz.goto_due, 0u);
  for (const char* args : {"7", "100 5", "-1 5", "x 5"}) EXPECT_FALSE(macro(table, "goto").run(args)) << args;
  // Leading spaces and trailing words are accepted. The player lands in the middle of the cell: 7
  // * 2000 + 1000 = 15000 and 9 * 2000 + 1000 = 19000.
  EXPECT_TRUE(macro(table, "goto").run(" 7 9 and more"));
  EXPECT_EQ(player_state.camera_position.vx, 15000);
  EXPECT_EQ(player_state.camera_position.vz, 19000);

  // A warp draws another floor whose files the data holds, each with its chance; with none, no warp.
  qvtest::TempDir world;
  qvtest::make_world_tree(world.path(), qvtest::TreeLanguage::English, 6);
  std::filesystem::remove_all(world / "QV" / "B4");
  ASSERT_TRUE(qv::data_files_set_root(world.path().c_str()));
  // The current floor is not a target, and B4 is gone, which leaves 1, 2 and 5.
  player_state.progress_state.current_floor = static_cast<QvFloorId>(3);
  quenlor::FuzzRandom random(9);
  std::map<std::string, int> floors;
  for (int i = 0; i < 200; ++i) ++floors[macro(table, "warp").choose(random).value_or("none")];
  // The expected counts come from `floors` itself, so only the keys are compared: a "3", "4" or
  // "none" would be one too many. The counts are tested below, where 200 draws over three floors
  // average about 67 each.
  EXPECT_EQ(floors, (std::map<std::string, int>{{"1", floors["1"]}, {"2", floors["2"]}, {"5", floors["5"]}}));
  EXPECT_GT(floors["1"], 40);
  EXPECT_GT(floors["5"], 40);
  // In range, but its folder was removed, so it is refused and nothing is scheduled.
  EXPECT_FALSE(macro(table, "warp").run("4"));
  EXPECT_EQ(qv::fuzz.goto_due, 0u);
  // Only the current floor's folder remains among the five, so there is nowhere to warp.
  for (const char* folder : {"B1", "B2", "B5"}) std::filesystem::remove_all(world / "QV" / folder);
  EXPECT_FALSE(macro(table, "warp").choose(random));
}

TEST_F(Fuzz, SaveAndLoadAreOfferedOnlyWhenAllowed) {
  const std::vector<quenlor::FuzzMacro> table = qv::fuzz_macro_table();
  quenlor::FuzzRandom random(1);
  const quenlor::FuzzMacro& save = macro(table, "save");
  const quenlor::FuzzMacro& load = macro(table, "load");
  EXPECT_FALSE(load.choose(random));  // no quick save yet
  // An empty text means the macro is offered and takes no arguments; a macro that is not offered
  // gives no value at all.
  EXPECT_EQ(save.choose(random), "");
  EXPECT_TRUE(save.run(""));
  EXPECT_EQ(qv::fuzz.quick_request, 1);
  EXPECT_EQ(load.choose(random), "");
  // A move that is still due holds back both macros.
  qv::fuzz.goto_due = 5;
  EXPECT_FALSE(save.choose(random));
  EXPECT_FALSE(load.choose(random));
  qv::fuzz.goto_due = 0;
  qv::classic_mode = true;
  EXPECT_FALSE(save.choose(random));
  EXPECT_FALSE(load.choose(random));
  // run() tests the mode itself, so a text that did not come from choose() is refused too.
  EXPECT_FALSE(save.run(""));
  EXPECT_FALSE(load.run(""));
  qv::classic_mode = false;
  EXPECT_TRUE(load.run(""));
  EXPECT_EQ(qv::fuzz.quick_request, 2);
}

TEST_F(Fuzz, KitAndStrong) {
  const std::vector<quenlor::FuzzMacro> table = qv::fuzz_macro_table();
  // A count above one shows that the kit fills in missing items without lowering what the player
  // already has.
  item_stock[QV_ITEM_STOCK_PLAYER][5] = 5;
  for (QvMagicRecord& magic : effect_state.magic.entries) magic.learned = QV_MAGIC_UNLEARNED;
  EXPECT_TRUE(macro(table, "kit").run(""));
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][0], 1);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][5], 5);
  // These must stay at zero: the "items" check reports an unused item such as 18, and problems()
  // is expected to be empty afterwards.
  for (const int unused : {12, 18, 77, 78, 79}) EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][unused], 0) << unused;
  // Entry 8 is taught and entry 9 is not, which pins down where the kit's magic ends.
  EXPECT_EQ(effect_state.magic.entries[8].learned, 1);
  EXPECT_EQ(effect_state.magic.entries[9].learned, 0);
  EXPECT_TRUE(problems().empty());

  EXPECT_TRUE(macro(table, "strong").run(""));
  const QvPlayerVitals& v = player_state.vitals;
  // 4 * 999 = 3996; a value left at the fixture's 100 or 10 would make the sum fall short.
  EXPECT_EQ(v.maximum_hp + v.current_hp + v.maximum_mp + v.current_mp, 4 * 999);
}

TEST_F(Fuzz, GotoCellComesFromTheMapOfThePlayersFloor) {
  qv::AutomapSnapshot& map = *qv::automap_snapshot();
  std::memset(map.cells, 0, sizeof map.cells);
  // Cells are stored row by row, x + z * AUTOMAP_SIZE.
  auto open = [&](int x, int z) { map.cells[x + z * qv::AUTOMAP_SIZE] = 2; };
  // Together with the two cells below this makes a plus sign. Only its centre, 3 5, has open cells
  // on all four sides, so the answer does not depend on the random seed.
  for (int x = 2; x <= 4; ++x) open(x, 5);
  open(3, 4);
  open(3, 6);
  quenlor::FuzzRandom random(3);
  // The player is on floor 1, so a snapshot of floor 2 must not be used.
  map.floor = 2;
  EXPECT_FALSE(qv::fuzz_open_cell_text(random));
  map.floor = 1;
  EXPECT_EQ(qv::fuzz_open_cell_text(random), "3 5");
  map.cells[4 + 5 * qv::AUTOMAP_SIZE] = 3;  // another kind of floor does not count
  EXPECT_FALSE(qv::fuzz_open_cell_text(random));
}

TEST_F(Fuzz, PowerOffIsRefusedWhileFuzzingAndQuickRequestsAreTakenOnce) {
  EXPECT_TRUE(qv::fuzz_allows_power_off());
  qv::fuzz.active = true;
  EXPECT_FALSE(qv::fuzz_allows_power_off());
  qv::fuzz.quick_request = 2;
  EXPECT_EQ(qv::fuzz_quick_request(), 2);
  EXPECT_EQ(qv::fuzz_quick_request(), 0);
}

// A mod host's dispatcher, which the drill must take the place of.
const quenlor::RawCallResult* mod_dispatch(void*, quenlor::RawHookCall&) { return nullptr; }

TEST_F(Fuzz, TheHookDrillTakesTheDispatcherOnceAtTheFirstUpdateOfAnActiveRun) {
  const quenlor::RawHookLayer& layer = qv_hook_layer();
  quenlor::RawHookDispatch& slot = *layer.dispatcher;
  int mod_host = 0;
  // Puts the slot into the state a mod host would leave, with the address of a local as a
  // recognisable user pointer and all hook flags off.
  const auto mod_host_holds_the_slot = [&] {
    slot.function.store(mod_dispatch);
    slot.user.store(&mod_host);
    for (std::atomic<std::uint8_t>& flag : layer.active) flag.store(0);
  };
  // Flags are 0 or 1, so the sum equals the number of hooks when all are on.
  const auto flags_set = [&] {
    std::size_t count = 0;
    for (const std::atomic<std::uint8_t>& flag : layer.active) count += flag.load();
    return count;
  };
  player_state.progress_state.current_floor = QvFloorId{0};  // no coverage: nothing calls a hook in the step
  unsetenv("QV_TEST_HOOK_PASS");
  // Installing needs both an active run and a rate that is a whole number above zero; "12x" is not
  // read as 12. The installing case comes last because the drill installs once a process, so a
  // refusal tested after it would prove nothing.
  struct Case {
    const char* rate;  // QV_FUZZ_HOOK; null: unset
    bool active, installs;
  } cases[] = {{"250", false, false}, {nullptr, true, false}, {"0", true, false},
               {"12x", true, false},  {"250", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rate != nullptr ? c.rate : "unset") << " active " << c.active);
    qv::fuzz_reset();
    if (c.rate != nullptr) {
      setenv("QV_FUZZ_HOOK", c.rate, 1);
    } else {
      unsetenv("QV_FUZZ_HOOK");
    }
    qv::fuzz.active = c.active;
    qv::fuzz.options.seed = 77;
    mod_host_holds_the_slot();
    testing::internal::CaptureStdout();
    qv::fuzz_between_updates();
    const std::string out = testing::internal::GetCapturedStdout();
    if (!c.installs) {
      EXPECT_EQ(slot.function.load(), &mod_dispatch);
      EXPECT_EQ(slot.user.load(), &mod_host);
      EXPECT_EQ(flags_set(), 0u);
      continue;
    }
    EXPECT_EQ(slot.function.load(), &qv::fuzz_hook_dispatch);
    // The thread that ran the update becomes the owner.
    EXPECT_EQ(slot.owner.load(), std::this_thread::get_id());
    EXPECT_EQ(flags_set(), layer.hooks.size());
    const auto* drill = static_cast<const qv::FuzzHookDrill*>(slot.user.load());
    ASSERT_NE(drill, nullptr);
    EXPECT_EQ(drill->rate, 250);
    // The drill has its own generator, derived from the run's seed, so its draws repeat with that
    // seed. Equal states also show that nothing has been drawn yet.
    EXPECT_EQ(drill->random.state(), quenlor::FuzzRandom(77 ^ 0x400C).state());
    // One counter for each hook, still zero because no hook was called in this step.
    EXPECT_EQ(drill->seen, std::vector<std::uint64_t>(layer.hooks.size(), 0));
    EXPECT_NE(out.find("[fuzz] hook drill: every call of the "), std::string::npos) << out;
    // Once a process: a dispatcher installed after it keeps the slot.
    mod_host_holds_the_slot();
    qv::fuzz_between_updates();
    EXPECT_EQ(slot.function.load(), &mod_dispatch);
    EXPECT_EQ(flags_set(), 0u);
  }
  // The user pointer holds the address of the local mod_host, so the shared slot must be emptied
  // before this function returns.
  slot.function.store(nullptr);
  slot.user.store(nullptr);
  slot.owner.store(std::thread::id{});
  unsetenv("QV_FUZZ_HOOK");
}

TEST_F(Fuzz, ConfigurationFromTheEnvironment) {
  const char* names[] = {"QV_FUZZ_TICKS", "QV_FUZZ_AREA", "QV_FUZZ_COVERAGE", "QV_FUZZ_MACROS",
                         "QV_FUZZ_WEIGHTS", "QV_FUZZ_SKIP", "QV_FUZZ_KIT", "QV_FUZZ_MACRORATE"};
  auto clear = [&] {
    for (const char* name : names) unsetenv(name);
  };
  // Variables set outside the test would otherwise change the defaults checked next.
  clear();
  quenlor::FuzzConfig plain = qv::fuzz_config(3);
  EXPECT_EQ(plain.ticks, 72000u);
  EXPECT_TRUE(plain.macros);
  EXPECT_EQ(plain.invariants.size(), 9u);
  EXPECT_EQ(qv::fuzz_read_options(3).coverage_path, "fuzz-coverage.txt");

  // Zero is raised to 1 tick, whereas the unreadable "abc" further down falls back to the default
  // 72000.
  setenv("QV_FUZZ_TICKS", "0", 1);
  setenv("QV_FUZZ_AREA", "9", 1);
  // Only a plain "0" turns coverage off; "00" is taken as a file name. In the same way "no" leaves
  // the macros on.
  setenv("QV_FUZZ_COVERAGE", "00", 1);
  setenv("QV_FUZZ_MACROS", "no", 1);
  // A weight may have trailing text, so 2147483647x counts as INT32_MAX. An unknown name is
  // reported on stderr, while `bare`, with no equals sign, is passed over silently.
  setenv("QV_FUZZ_WEIGHTS", "walk=0,start=50,menu-up=3,nothing=4,warp=2147483647x,bare", 1);
  // Names are not trimmed: " cell" matches nothing, so "cell" stays and only two of the nine
  // checks are dropped.
  setenv("QV_FUZZ_SKIP", "items,in-rock, cell", 1);
  setenv("QV_FUZZ_KIT", " YES ", 1);
  // Unlike a weight, the rate must be a number throughout; this one gives 100, not 12.
  setenv("QV_FUZZ_MACRORATE", "12abc", 1);
  qv::fuzz.options = qv::fuzz_read_options(3);
  EXPECT_EQ(qv::fuzz.options.area, 5);
  EXPECT_EQ(qv::fuzz.options.coverage_path, "00");
  EXPECT_TRUE(qv::fuzz.options.kit);
  testing::internal::CaptureStderr();
  const quenlor::FuzzConfig config = qv::fuzz_config(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[QV1] fuzz: no press or macro 'nothing' in QV_FUZZ_WEIGHTS\n");
  EXPECT_EQ(config.ticks, 1u);
  EXPECT_TRUE(config.macros);
  EXPECT_EQ(config.macro_rate, 100);
  EXPECT_EQ(config.presses[0].weight, 0);
  EXPECT_EQ(config.presses[14].weight, 50);
  EXPECT_EQ(config.menu_presses[1].weight, 3);
  EXPECT_EQ(config.macro_table[0].weight, INT32_MAX);
  std::vector<std::string> checks;
  for (const quenlor::FuzzInvariant& invariant : config.invariants) checks.push_back(invariant.name);
  EXPECT_EQ(checks, (std::vector<std::string>{"vitals", "progress", "position", "cell", "equipment",
                                              "actors", "effects"}));
  // Notes keep the variables' own texts, so the area reads 9 here although 5 is used. The coverage
  // and skip variables are not noted.
  EXPECT_EQ(config.notes, (std::vector<std::string>{"QV_FUZZ_TICKS=0", "QV_FUZZ_MACROS=no", "QV_FUZZ_MACRORATE=12abc",
                                                    "QV_FUZZ_WEIGHTS=walk=0,start=50,menu-up=3,nothing=4,"
                                                    "warp=2147483647x,bare",
                                                    "QV_FUZZ_AREA=9", "QV_FUZZ_KIT= YES "}));

  // Clamped to 0, as 9 was clamped to 5; -1 is the result for "random".
  setenv("QV_FUZZ_AREA", "-3", 1);
  setenv("QV_FUZZ_COVERAGE", "0", 1);
  setenv("QV_FUZZ_MACROS", "0", 1);
  setenv("QV_FUZZ_TICKS", "abc", 1);
  EXPECT_EQ(qv::fuzz_read_options(3).area, 0);
  EXPECT_EQ(qv::fuzz_read_options(3).coverage_path, "");
  setenv("QV_FUZZ_AREA", "random", 1);
  EXPECT_EQ(qv::fuzz_read_options(3).area, -1);
  // Otherwise the unknown name in it would be reported again by the calls below.
  unsetenv("QV_FUZZ_WEIGHTS");
  EXPECT_FALSE(qv::fuzz_config(3).macros);
  EXPECT_EQ(qv::fuzz_config(3).ticks, 72000u);
  clear();
}
}  // namespace
