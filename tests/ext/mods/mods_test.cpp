// tests/ext/mods/mods_test.cpp: the game driving real mods: frames, between-update actions, the play
// overrides and the mods' save side files.
#include "port/ext/mods/mods.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_game.h"
#include "port/ext/mods/mod_saves.h"
#include "port/ext/mods/mod_state.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/host.h"
#include "port/platform/saves/save_file.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/map/collision.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
// Writes small Lua mods into a temporary folder, starts them in the running game code and checks
// the traffic in both directions: what a script may read, set or be refused, and what the game
// gets back from its handlers. A typical case fills the game's globals, writes its mods, starts
// them and then drives frames, between-update work or game events. Results are read from those
// globals, from captured stdout and from files on disk. A failed assert inside a script does not
// fail the test by itself, so cases look at the error kept in mods_list(). Settings, save storage
// and player state are shared by the whole process, which is why the fixture sets them up and
// takes them down around each case.
constexpr const char* ENABLED = R"({"default_enabled": true})";

class Mods : public testing::Test {
 protected:
  // The user folder has to be set before a case starts its mods, because they are found under it
  // in "mods". The storage is asserted, since the save cases mean nothing without it.
  void SetUp() override {
    qv::ext::settings_forget();
    qv::ext::settings_use_user_dir(dir.path());
    fs::create_directories(dir / "saves");
    ASSERT_TRUE(qv::save_storage_start((dir / "saves").c_str()));
    player_core_reset_module_state();
    collision_reset_module_state();
    equipment_reset_module_state();
  }
  // Goes down in the reverse order of SetUp: the mods stop while the save storage and the user
  // folder are still in place. The write fault is cleared first so that a case that ends early
  // cannot pass it on to the next one.
  void TearDown() override {
    qv::save_file_write_fault = 0;
    qvtest::shut_mods_down_quietly();
    qv::save_storage_shutdown();
    qv::ext::settings_use_user_dir({});
    qv::ext::settings_forget();
  }
  // The folder name is the mod's id. Call it before start(), unless the case is about a mod that
  // turns up later, as in the rescan test.
  void mod(const std::string& id, const std::string& script, const char* manifest = ENABLED) {
    qvtest::write_mod(dir / "mods", id, script, manifest);
  }
  // Starts the mods and runs `frames` game frames; the output.
  std::string start(int frames = 1) {
    // GoogleTest allows one stdout capture at a time, so neither start() nor between() may be
    // called while a test has its own capture open.
    testing::internal::CaptureStdout();
    qv::ext::mods_start();
    // With 0 frames the scripts are loaded but on_update has not run, which suits cases that call
    // the event functions directly.
    for (int i = 0; i < frames; ++i) qv::ext::mods_frame(qv::InputContext::Gameplay);
    return testing::internal::GetCapturedStdout();
  }
  std::string between() {
    testing::internal::CaptureStdout();
    qv::ext::mods_between_updates();
    return testing::internal::GetCapturedStdout();
  }
  // GoogleTest builds a new fixture object for each test, so no mod or save file carries over from
  // one case to the next.
  qvtest::TempDir dir;
};
}  // namespace

// Overrides are kept per mod and merged into one set for the host, in thousandths: a speed of 4
// alone is 4000. The merge is not a plain product, which would give 16000 for moving and 125 for
// turning here instead of 8000 and 250.
TEST_F(Mods, SpeedsOfTwoModsCombineAndADisabledModDropsItsRecord) {
  mod("fast", "function on_update() qv.play.move_speed = 4 qv.play.turn_speed = 0.5 qv.play.invincible = true end");
  mod("faster", "function on_update() qv.play.move_speed = 4 qv.play.turn_speed = 0.25 end");
  start();
  // A script that stopped with an error would leave its overrides unset, so this tells a broken
  // script apart from a wrong merge.
  for (const quenlor::ModInfo& info : qv::ext::mods_list()) EXPECT_EQ(info.error, "") << info.id;
  const qv::PlayOverrides* play = qv::host_play_overrides();
  EXPECT_EQ(play->move_permille, 8000);
  EXPECT_EQ(play->turn_permille, 250);
  // The host's flag is the opposite of the script's: invincible = true arrives as hurts = false.
  // One mod asking for it is enough, and walls_block keeps its default because neither script
  // touches it.
  EXPECT_FALSE(play->hurts);
  EXPECT_TRUE(play->walls_block);
  testing::internal::CaptureStdout();
  qv::ext::mods_set_enabled("fast", false);
  testing::internal::GetCapturedStdout();
  // No frame runs after the disabling, so the merged set must be rebuilt at once: the 4 of
  // "faster" is left as 4000, and damage is back.
  EXPECT_EQ(qv::host_play_overrides()->move_permille, 4000);
  EXPECT_TRUE(qv::host_play_overrides()->hurts);
  EXPECT_EQ(qv::ext::mods_loaded_count(), 1);
}

TEST_F(Mods, PlayerFieldsAndRefusalsReachTheMod) {
  player_state.vitals.current_hp = 40;
  // Yaw wraps to 12 bits (5000 - 4096 = 904, -1 becomes 4095), while other fields refuse a value
  // out of range and keep the old one. pcall turns a refusal into false plus a message, select(2,
  // ...) picks the message, and the % signs escape characters that are special in Lua patterns.
  mod("m",
      "function on_update() "
      "  qv.player.yaw = 5000 assert(qv.player.yaw == 904) qv.player.yaw = -1 assert(qv.player.yaw == 4095) "
      "  assert(not pcall(function() qv.player.pitch = 192 end)) qv.player.pitch = -191 "
      "  assert(select(2, pcall(function() qv.player.gold = -1 end)):find('-1 is out of range %(0 to 4294967295%)')) "
      "  qv.player.gold = 4294967295 qv.player.hp = qv.player.hp + 2 "
      "  assert(select(2, pcall(function() qv.player.darkness_timer = -2 end)):find('-2 is out of range %(%-1 to 1000%)')) "
      "  assert(not pcall(function() qv.player.max_hp = 0 end)) "
      "  assert(select(2, pcall(function() qv.player.x = 0 end)):find('qv.player.x is read%-only')) "
      "  assert(select(2, pcall(qv.action_down, 'jump')):find(\"unknown action 'jump'\")) "
      "  assert(select(2, pcall(qv.world.standing_y, 100, 0)):find('cell 100, 0 is off the map %(0 to 99%)')) "
      "  assert(qv.world.cell_blocked(100, 0)) "
      "  assert(not pcall(function() qv.play.move_speed = 8.5 end)) "
      "  assert(not pcall(function() qv.world.floor1_passage_opened = 1 end)) "
      "  assert(#qv.player_fields() == 41 and qv.context() == 'gameplay' and qv.api_version == '1.1') "
      "  qv.log(1, nil, true) "
      "end");
  // Exactly one frame runs, so hp + 2 is applied once: 40 becomes 42.
  const std::string out = start();
  EXPECT_EQ(qv::ext::mods_list().at(0).error, "");
  // qv.log joins its values with tabs as print does, shows nil as a word and puts the mod's id in
  // front.
  EXPECT_NE(out.find("[m] 1\tnil\ttrue\n"), std::string::npos) << out;
  EXPECT_EQ(player_state.camera_rotation.vy, 4095);
  EXPECT_EQ(player_state.camera_rotation.vx, -191);
  EXPECT_EQ(player_state.gold, 4294967295u);
  EXPECT_EQ(player_state.vitals.current_hp, 42);
}

TEST_F(Mods, WarpsAndEquipsRunBetweenUpdatesInCallOrder) {
  std::memset(map_collision_grid.bytes(), QV_MAP_CELL_FLOOR, sizeof map_collision_grid);
  // The grid is stored row by row, 100 cells to a row, so cell x 10, z 5 is index 10 + 5 * 100 =
  // 510.
  map_collision_grid[10 + 5 * 100] = QV_MAP_CELL_BLOCKED;
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  item_stock[0][14] = 1;
  item_stock[0][21] = 1;
  // Arm and leg pieces are worn beforehand to show what body item 21 does to them: both slots end
  // at 255 once it is on.
  player_state.equipped_arm_armor_id = static_cast<QvObjectId>(32);
  player_state.equipped_leg_armor_id = static_cast<QvObjectId>(35);
  // Bad arguments are refused at the call itself, whereas accepted warps and equips are queued and
  // leave the player alone until the between-update step.
  mod("m",
      "function on_update() "
      "  assert(select(2, pcall(qv.warp, 1, 10, 5)):find('cell 10, 5 is blocked')) "
      "  assert(select(2, pcall(qv.warp, 6)):find('floor 6 is not 1 to 5')) "
      "  assert(select(2, pcall(qv.equip, 'weapon', 50)):find('item 50 does not fit the weapon slot')) "
      "  qv.warp(1, 3, 4) qv.warp(1, 20, 30, 5000) "
      "  qv.equip('head', 14) qv.equip('body', 21) qv.equip('head', 14) "
      "end "
      "function on_between_updates() print('between', qv.player.x, qv.equipped('body')) end");
  start();
  ASSERT_EQ(qv::ext::mods_list().at(0).error, "");
  // Item 14 was in stock when the script asked for it, so this forces the second check, made when
  // the request is carried out. The body request queued after the first head request must still go
  // through.
  item_stock[0][14] = 0;  // dropped before the update
  const std::string out = between();
  // The second warp decides the place. A cell is 2000 units wide and the player lands in its
  // middle: 20 * 2000 + 1000 = 41000, and yaw 5000 wraps to 904.
  EXPECT_EQ(player_state.camera_position.vx, 20 * 2000 + 1000);
  EXPECT_EQ(player_state.camera_position.vz, 30 * 2000 + 1000);
  EXPECT_EQ(player_state.camera_rotation.vy, 904);
  EXPECT_EQ(player_state.equipped_body_armor_id, 21);
  EXPECT_EQ(player_state.equipped_arm_armor_id, 255);
  EXPECT_EQ(player_state.equipped_leg_armor_id, 255);
  EXPECT_NE(out.find("[mods] equip head: the player no longer carries item 14\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[m] between\t41000\t21\n"), std::string::npos) << out;  // after the warp and equips
  // Requests that failed are dropped with the rest, otherwise they would be tried again at the
  // next update.
  EXPECT_TRUE(qv::ext::mod_game_state().equip_requests.empty());
}

TEST_F(Mods, SavesWriteAndReadTheSideFilesAndAFailedWriteLeavesNoStaleOnes) {
  mod("keeper",
      "function on_load() save.n = 7 end "
      "function on_save(f) print('saved', f.slot) end "
      "function on_load_game(f) print('loaded', f.slot, save.n) end");
  start();
  testing::internal::CaptureStdout();
  // The on_save handler runs as part of this call, and the side file then maps the mod's id to its
  // save table.
  qv::mods_game_saved(2);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[keeper] saved\t2\n"), std::string::npos) << out;
  EXPECT_EQ(qvtest::read_file(dir / "saves" / "slot2.mods.json"), R"({"keeper":{"n":7}})");
  EXPECT_NE(qvtest::read_file(dir / "saves" / "slot2.modlist.json").find(R"("id":"keeper")"), std::string::npos);

  testing::internal::CaptureStdout();
  qv::mods_new_game();
  qv::mods_game_loaded(2);
  // Slot 2 must be loaded before slot 3: the nil printed for slot 3 then shows that the 7 from
  // slot 2 is not carried over.
  qv::mods_game_loaded(3);  // no side file: an empty save table, quietly
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[keeper] loaded\t2\t7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[keeper] loaded\t3\tnil\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("cannot read"), std::string::npos) << out;

  // Stays in force for save file writes until it is set back to 0, so the writes of this one save
  // fail.
  qv::save_file_write_fault = EIO;
  testing::internal::CaptureStdout();
  qv::mods_game_saved(2);
  qv::save_file_write_fault = 0;
  qv::host_show_message("Saved");  // the save's own message; the mods' one follows it on the line
  qv::ext::mods_frame(qv::InputContext::Gameplay);
  qv::ext::mods_frame(qv::InputContext::Gameplay);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[mods] cannot save the mods' save data (3)\n"), std::string::npos) << out;
  // Two frames run after the message, and matching the end of the output also catches a notice
  // that is repeated on the second frame.
  EXPECT_TRUE(out.ends_with("[quicksave] Saved\n[quicksave] Mod data was not saved with this game\n")) << out;
  // The earlier good save wrote both files. Left in place, they would pair old mod data with the
  // newer save, and the load below would print 7 instead of nil.
  EXPECT_FALSE(fs::exists(dir / "saves" / "slot2.mods.json"));
  EXPECT_FALSE(fs::exists(dir / "saves" / "slot2.modlist.json"));
  testing::internal::CaptureStdout();
  qv::mods_game_loaded(2);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[keeper] loaded\t2\tnil\n"), std::string::npos) << out;
}

TEST_F(Mods, RetiredExamplesMoveAsideUnlessTheirPlaceIsTaken) {
  // This list names the examples offered before. "map" is on it and gets moved, "run" is on it but
  // its place in mods_removed is taken, "keeper" is on it but has no folder, and "stathud" is not
  // on it and so is left alone.
  qvtest::write_file(dir / "mods" / ".examples", "map\nrun\nkeeper\n");
  mod("map", "");
  mod("run", "");
  mod("stathud", "");  // never offered: the user's own folder
  fs::create_directories(dir / "mods_removed" / "run");
  const std::string out = start(0);
  EXPECT_TRUE(fs::exists(dir / "mods_removed" / "map"));
  EXPECT_FALSE(fs::exists(dir / "mods" / "map"));
  EXPECT_TRUE(fs::exists(dir / "mods" / "run"));
  EXPECT_TRUE(fs::exists(dir / "mods" / "stathud"));
  EXPECT_NE(out.find("[mods] moved the removed example map to "), std::string::npos) << out;
}

TEST_F(Mods, ExampleModsAreOfferedOnceAndNeverOverTheUsersOwn) {
  const fs::path shipped = dir / "program" / "mods";
  qvtest::write_mod(shipped, "hello", "print('hi')", ENABLED);
  qvtest::write_mod(shipped, "mine", "print('example')", ENABLED);
  mod("mine", "print('own')");
  testing::internal::CaptureStdout();
  // Called directly with a shipped folder inside the temporary directory, so the case does not
  // depend on what the program really ships.
  qv::ext::offer_examples(shipped, dir / "mods");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[mods] copied the example mod hello to "), std::string::npos) << out;
  EXPECT_EQ(out.find("example mod mine"), std::string::npos) << out;
  EXPECT_EQ(qvtest::read_file(dir / "mods" / "hello" / "main.lua"), "print('hi')");
  EXPECT_EQ(qvtest::read_file(dir / "mods" / "mine" / "main.lua"), "print('own')");
  // "mine" is recorded although nothing was copied, so it counts as offered from now on.
  EXPECT_EQ(qvtest::read_file(dir / "mods" / ".examples"), "hello\nmine\n");

  fs::remove_all(dir / "mods" / "hello");  // the user deleted it: it does not come back
  qvtest::write_mod(shipped, "later", "", ENABLED);
  testing::internal::CaptureStdout();
  qv::ext::offer_examples(shipped, dir / "mods");
  out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(dir / "mods" / "hello"));
  EXPECT_TRUE(fs::exists(dir / "mods" / "later" / "mod.json"));
  // The list is kept in alphabetical order, not in the order of offering, and "hello" stays on it
  // after its folder is gone; that entry is what stops a second copy.
  EXPECT_EQ(qvtest::read_file(dir / "mods" / ".examples"), "hello\nlater\nmine\n");
}

TEST_F(Mods, GameEventsGiveTheGameTheHandlersAnswers) {
  // A handler answers by changing the fields of the table it is given, and the game call then
  // returns the changed value, or false where cancel was set.
  mod("m",
      "function on_damage(f) if f.target == 'actor' then f.amount = f.amount + 1 else f.amount = 0 end end "
      "function on_kill(f) f.experience = 5 end "
      "function on_drop(f) f.item = f.gold - 1000 f.gold = 0 end "  // the gold given names the item left
      "function on_item_pickup(f) f.cancel = f.item == 7 end "
      "function on_shop(f) f.cancel = true end "
      "function on_map_load(f) print('map', f.floor) end "
      "function on_floor_change(f) print('change', f.from, f.to) end");
  start(0);
  EXPECT_EQ(qv::mods_player_damaged(30), 0);
  // Draining goes through the same on_damage handler as a blow, so poison is brought to 0 as well.
  EXPECT_EQ(qv::mods_player_drained(qv::HpDrain::Poison, 1), 0);
  EXPECT_EQ(qv::mods_actor_damaged({3, 2, 10, true}), 11u);
  EXPECT_EQ(qv::mods_actor_damaged({3, 2, 70000, true}), 70000u);  // past the field's range: not raised
  EXPECT_EQ(qv::mods_actor_killed({3, 2, 10, true}, 100), 5);
  EXPECT_EQ(qv::mods_actor_killed({3, 2, 10, false}, 100), 100);  // only the player's kill is changed
  // As a signed 16-bit value 40000 is -25536. It must come back as the unsigned 40000, and the
  // handler's 5 is not taken here.
  EXPECT_EQ(qv::mods_actor_killed({3, 2, 10, true}, static_cast<std::int16_t>(40000)),
            static_cast<std::uint16_t>(40000));
  EXPECT_FALSE(qv::mods_item_picked_up(7));
  EXPECT_TRUE(qv::mods_item_picked_up(8));
  EXPECT_FALSE(qv::mods_shop_opened(1));

  struct Drop {
    std::uint16_t gold;  // 1000 + the item the handler leaves
    std::int16_t had, dropped;
  };
  // The handler leaves item gold - 1000 and no gold. 1039 gives the gold coin, 39, which without
  // gold drops nothing unless the actor already had it. 1100 gives 100, which is no item id, so
  // the 5 it had stays. 999 gives -1, no drop, and 1170 gives 170, in the range of mod items.
  const Drop drops[] = {{1039, 5, -1}, {1039, 39, 39}, {1100, 5, 5}, {999, 5, -1}, {1170, 5, 170}};
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.gold);
    const qv::ActorDrop answer = qv::mods_actor_drops({3, 2, d.gold, d.had});
    EXPECT_EQ(answer.gold, 0);
    EXPECT_EQ(answer.item, d.dropped);
  }

  testing::internal::CaptureStdout();
  // Floor 0 stands for no floor before, so the first load is also a change, from 0 to 2. The map
  // line is expected ahead of the change line.
  qv::mods_floor_loaded(2, 0);
  qv::mods_floor_loaded(3, 0);
  qv::mods_floor_loaded(3, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[m] map\t2\n[m] change\t0\t2\n[m] map\t3\n[m] change\t2\t3\n[m] map\t3\n"),
            std::string::npos)
      << out;
  // Looked at last, because start(0) ran no handler and errors can first arise in the event calls
  // above.
  EXPECT_EQ(qv::ext::mods_list().at(0).error, "");
}

TEST_F(Mods, AQuickSaveOfOtherModsLoadsOnTheSecondPress) {
  mod("m", "");
  start(0);
  EXPECT_TRUE(qv::mods_quick_load_confirmed());  // no list saved: nothing differs
  // The stored list names "old" while "m" is running, which is the difference that makes the quick
  // load ask first.
  ASSERT_EQ(qv::save_mod_list_write(qv::SAVE_SLOT_QUICK, R"({"mods":[{"id":"old","name":"Old","version":"1"}]})"),
            qv::SAVE_DONE);
  EXPECT_EQ(qv::ext::mods_save_info(qv::SAVE_SLOT_QUICK).count, 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::mods_quick_load_confirmed());
  // The second press loads and uses up the confirmation, so the third one is refused again.
  EXPECT_TRUE(qv::mods_quick_load_confirmed());
  EXPECT_FALSE(qv::mods_quick_load_confirmed());  // the warning shows again for the next load
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(qv::mods_save_warning(qv::SAVE_SLOT_QUICK, qv::Language::English),
            (std::vector<std::string>{"THIS SAVE WAS MADE WITH OTHER MODS", "CONFIRM LOADS  BACK CANCELS"}));
  // Text that is not JSON gives no list to compare with, so no warning is shown and a log line
  // tells of it instead.
  ASSERT_EQ(qv::save_mod_list_write(2, "not a list"), qv::SAVE_DONE);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(qv::mods_save_warning(2, qv::Language::Japanese).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[mods] slot 2's list of mods cannot be read\n");
}

TEST_F(Mods, AModDroppedInWhileThePlayGoesOnStartsAtARescan) {
  start(0);
  EXPECT_TRUE(qv::ext::mods_list().empty());
  testing::internal::CaptureStdout();
  // The folder is listed while still empty, so the mod written next shows up as a change.
  qv::ext::mods_poll();  // an empty folder, listed once more
  mod("late", "function on_update() qv.play.fly = true end");
  // The rescan takes real time to notice the folder, so polling goes on until the mod is listed.
  // The limit of ten seconds turns a missed rescan into a failure instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (qv::ext::mods_list().empty() && std::chrono::steady_clock::now() < deadline) qv::ext::mods_poll();
  qv::ext::mods_frame(qv::InputContext::Gameplay);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(qv::ext::mods_loaded_count(), 1) << out;
  EXPECT_TRUE(qv::host_play_overrides()->fly);
}
