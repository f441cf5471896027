// tests/e2e/mod_content_play_test.cpp: a mod adds an item and a floor to the real program on the
// synthetic world: the agent's give hands the item over and the item list shows it under its name,
// "warp 6" takes the player onto the mod's floor to walk there, and after a restart the item keeps
// its number and a quick load brings it back into the pack.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/mod_floor_builder.h"
#include "tests/support/mod_folder.h"
#include "tests/support/mod_run.h"

namespace {
using namespace std::chrono_literals;

constexpr const char* ENABLED = R"({"default_enabled": true})";

// Adds the lantern and the cave, and says their numbers.
constexpr const char* CONTENT =
    "function on_load()\n"
    "  local id = qv.content.item({key = 'lantern', name = 'GLOW LANTERN', model_item = 43})\n"
    "  local floor = qv.content.floor({key = 'cave', folder = 'cave', entry_x = 15, entry_z = 3})\n"
    "  print('content', id, floor)\n"
    "end\n";

// Presses an action once in play, once `ready` (a Lua expression) holds.
std::string press_once(const std::string& action, const std::string& ready) {
  return "local pressed = false\n"
         "function on_update()\n"
         "  if pressed or qv.context() ~= 'gameplay' or not (" + ready + ") then return end\n"
         "  pressed = true\n"
         "  qv.action_press('" + action + "')\n"
         "end\n";
}

int number_in(const std::string& reply, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(reply, m, std::regex(pattern)) ? std::stoi(m[1]) : -1;
}
}  // namespace

TEST(ModContentPlay, AModsItemAndFloorServeThePlayerAndOutliveARestart) {
  qvtest::ModRun run;
  qvtest::make_mod_floor_world(run.dir / "tree");
  qvtest::write_mod(run.mods(), "content", CONTENT, ENABLED);
  qvtest::write_floor_files(run.mods() / "content" / "cave", qvtest::world_mod_floor());
  qvtest::write_mod(run.mods(), "saver", press_once("quick_save", "qv.items.count(160) == 2"), ENABLED);
  ASSERT_TRUE(run.start(QUENLOR_PROGRAM, 30s)) << run.child->err();
  ASSERT_TRUE(run.child->wait_for_output("[content] content\t160\t6\n", 30s)) << run.child->out() << run.child->err();
  qvtest::reply_until(run.client, "state", std::regex(R"("context":"gameplay","inGame":true)"));

  // The agent hands two lanterns over; the saver quick-saves the pack with them.
  EXPECT_EQ(run.client.command("give 160 2"), R"({"ok":true,"cmd":"give"})");
  ASSERT_TRUE(run.child->wait_for_output("Quick saved", 30s)) << run.child->out();

  // The item list shows the lantern under its name.
  qvtest::open_item_list(run.client, std::regex(R"("widget":1,"row":0,)"));
  const std::string menu =
      qvtest::press_until(run.client, "down", "menu", std::regex(R"("preview":\{"item":160,"name":"GLOW LANTERN"\})"));
  EXPECT_NE(menu.find(R"("preview":{"item":160,"name":"GLOW LANTERN"})"), std::string::npos) << menu;
  qvtest::press_until(run.client, "back", "state", std::regex(R"("context":"gameplay")"));

  // "warp 6" reaches the cave, and the player walks there.
  EXPECT_EQ(run.client.command("warp 6"), R"({"ok":true,"cmd":"warp"})");
  const std::string there = qvtest::reply_until(run.client, "state", std::regex(R"("context":"gameplay".*"area":6,)"));
  ASSERT_NE(there.find("\"area\":6,"), std::string::npos) << there << run.child->err();
  const int z = number_in(there, R"("pos":\[-?\d+,-?\d+,(-?\d+)\])");
  EXPECT_EQ(run.client.command("press up 600"), R"({"ok":true,"cmd":"press","button":"up","holdMs":600})");
  const std::string walked = qvtest::reply_until(
      run.client, "state", std::regex(R"("pos":\[-?\d+,-?\d+,(?!)" + std::to_string(z) + R"(\])-?\d+\])"));
  EXPECT_NE(number_in(walked, R"("pos":\[-?\d+,-?\d+,(-?\d+)\])"), z) << walked;
  EXPECT_NE(walked.find("\"area\":6,"), std::string::npos) << walked;
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);

  // Another start: a new key takes the next number, the lantern keeps its own, and a quick load
  // brings the two lanterns back (pressed twice, as the save was made with other mods).
  std::filesystem::remove_all(run.mods() / "saver");
  qvtest::write_mod(run.mods(), "another", "function on_load() print('first', qv.content.item({key = 'a', name = 'A'})) end",
                    ENABLED);
  qvtest::write_mod(run.mods(), "loader",
                    "local frames, loaded = 0, false\n"
                    "function on_update()\n"
                    "  if loaded or qv.context() ~= 'gameplay' then return end\n"
                    "  frames = frames + 1\n"
                    "  if frames % 30 == 0 then qv.action_press('quick_load') end\n"
                    "end\n"
                    "function on_load_game() loaded = true print('pack', qv.items.count(160)) end\n",
                    ENABLED);
  ASSERT_TRUE(run.start(QUENLOR_PROGRAM, 30s)) << run.child->err();
  ASSERT_TRUE(run.child->wait_for_output("[content] content\t160\t6\n", 30s)) << run.child->out();
  EXPECT_TRUE(run.child->wait_for_output("[another] first\t161\n", 30s)) << run.child->out();
  EXPECT_TRUE(run.child->wait_for_output("[loader] pack\t2\n", 60s)) << run.child->out() << run.child->err();
  EXPECT_EQ(run.client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(20s).exit_code, 0);
}
