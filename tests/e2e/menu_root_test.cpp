// tests/e2e/menu_root_test.cpp: the real program's in-game menu driven through the agent shell: the
// root menu opened from play, a medicinal herb used from the item list with the mouse and the pad,
// a weapon equipped from the equipment window, a save at a save point loaded back from the system
// panel, back out of the empty magic panel to the root menu, and, under Xvfb on Vulkan, the open
// menu's picture against the bare play picture.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/game/map/map_object_pool.h"
#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/map_object_builder.h"
#include "tests/support/sound_tree.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
using qvtest::click_until;
using qvtest::menu_window;
using qvtest::press_until;
using qvtest::reply_until;
using qvtest::row_centre;

// The game clock of a "state" reply, in ms; -1 when none.
long long clock_of(const std::string& state) {
  std::smatch m;
  return std::regex_search(state, m, std::regex(R"("clockMs":(\d+))")) ? std::stoll(m[1]) : -1;
}

// Gives one of an item, then waits in play until the clock has gone on by a few updates, so the
// give has been handed over before a menu opened next lists the pack.
void give_and_wait(qvtest::AgentClient& client, const std::string& item) {
  ASSERT_EQ(client.command("give " + item + " 1"), R"({"ok":true,"cmd":"give"})");
  const long long given = clock_of(client.command("state"));
  ASSERT_GE(given, 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (clock_of(client.command("state")) < given + 200 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
}

// A whole-number field of a "state" reply; -1 when it has none.
int field_of(const std::string& state, const std::string& field) {
  std::smatch m;
  return std::regex_search(state, m, std::regex("\"" + field + R"(":(\d+))")) ? std::stoi(m[1]) : -1;
}

int hp_of(const std::string& state) { return field_of(state, "hp"); }

qvtest::ProcessOptions options_for(const qvtest::TempDir& dir, int port,
                                   std::chrono::seconds limit = 60s) {
  qvtest::ProcessOptions options;
  options.limit = limit;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_SHELL", std::to_string(port)},
                 {"QV_TEST_NO_PAUSE", "1"},
                 {"QV_CRASH_WINDOW", "0"}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_GIVE",
                   "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT", "QV_CAPTURE", "QV_CAPTURE_FRAME"};
  options.working_directory = dir.path().string();
  return options;
}

// The program on the synthetic world of `dir`, headless and in turbo from the start of play, and a
// client of its agent shell.
struct PlayRun {
  explicit PlayRun(const qvtest::TempDir& dir, std::chrono::seconds limit = 60s)
      : child(QUENLOR_PROGRAM,
              {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
              options_for(dir, port, limit)) {}
  // Waits for the shell and connects to it; false when either fails.
  bool connect() {
    return child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port),
                                 30s) &&
           client.connect(port);
  }
  const int port = qvtest::free_loopback_port();
  qvtest::Child child;
  qvtest::AgentClient client;
};

TEST(MenuRoot, TheShellUsesAMedicinalHerbFromTheItemList) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  PlayRun run(dir);
  ASSERT_TRUE(run.connect()) << run.child.err_now();
  qvtest::Child& child = run.child;
  qvtest::AgentClient& client = run.client;
  const std::string playing = reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"));
  ASSERT_NE(hp_of(playing), -1) << playing;
  EXPECT_EQ(client.command("point 10 20"), R"({"ok":false,"error":"no menu is up"})");

  give_and_wait(client, "43");
  EXPECT_EQ(client.command("hurt 40"), R"({"ok":true,"cmd":"hurt"})");
  const int hurt = hp_of(playing) - 40;
  reply_until(client, "state", std::regex("\"hp\":" + std::to_string(hurt) + ","));

  // Back opens the root menu; its nine rows are the window's, the cursor on row 0.
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  std::string menu = reply_until(client, "menu", std::regex(R"("widget":0,"row":8,)"));
  EXPECT_NE(menu.find(R"({"widget":0,"row":0,"box":[)"), std::string::npos) << menu;
  EXPECT_NE(menu.find(R"("cursor":true,"input":true})"), std::string::npos) << menu;
  EXPECT_EQ(menu.find(R"("widget":0,"row":9,)"), std::string::npos) << menu;
  EXPECT_EQ(client.command("point 10"), R"({"ok":false,"error":"point <x> <y>"})");
  EXPECT_EQ(client.command("click right extra"), R"({"ok":false,"error":"click <x> <y> | click right"})");

  // A click on row 0 opens the item list, which holds the herb.
  const std::string items_row = row_centre(menu, 0, 0);
  ASSERT_FALSE(items_row.empty()) << menu;
  EXPECT_EQ(client.command("click " + items_row), R"({"ok":true,"cmd":"click"})");
  menu = reply_until(client, "menu", std::regex(R"("widget":1,"row":0,)"));
  ASSERT_NE(menu.find(R"("widget":1,"row":0,)"), std::string::npos) << menu;
  EXPECT_EQ(menu.find(R"("widget":1,"row":1,)"), std::string::npos) << menu;

  // Confirm asks Use or Cancel; a click on Use takes the herb.
  menu = press_until(client, "confirm", "menu", std::regex(R"("widget":2,"row":0,)"));
  const std::string use = row_centre(menu, 2, 0);
  ASSERT_FALSE(use.empty()) << menu;
  EXPECT_EQ(client.command("click " + use), R"({"ok":true,"cmd":"click"})");
  const std::string after = reply_until(client, "state", std::regex(R"("context":"gameplay")"));
  EXPECT_EQ(hp_of(after), hurt + 25) << after;

  // The herb is used up: the item list is empty now.
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  reply_until(client, "menu", std::regex(R"("widget":0,"row":8,)"));
  menu = press_until(client, "confirm", "menu", std::regex(R"(^\{"ok":true,"cmd":"menu","rows":\[\]\}$)"));
  EXPECT_EQ(menu, R"({"ok":true,"cmd":"menu","rows":[]})");  // an empty list registers no rows

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// The state reply without its clock and frame count.
std::string player_of(const std::string& state) {
  return std::regex_replace(state, std::regex(R"("clockMs":\d+,"frames":\d+,)"), "");
}

// The health of the first creature in an "actors" reply; -1 when none.
int creature_hp(qvtest::AgentClient& client, int& slot) {
  std::smatch m;
  const std::string actors = client.command("actors");
  if (!std::regex_search(actors, m, std::regex(R"re(\{"slot":(\d+),"definition":\d+,"action":\d+,"hp":(\d+))re"))) {
    return -1;
  }
  slot = std::stoi(m[1]);
  return std::stoi(m[2]);
}

TEST(MenuRoot, EquipFromTheEquipmentWindowThenSaveAndLoadSlotTwo) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::write_save_point_floor(dir / "tree", 3);  // the sword cuts
  PlayRun run(dir, 240s);
  ASSERT_TRUE(run.connect()) << run.child.err_now();
  qvtest::Child& child = run.child;
  qvtest::AgentClient& client = run.client;
  reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"));

  // The starting weapon has no attack: a blow leaves the creature as it was.
  int slot = -1;
  reply_until(client, "actors", std::regex(R"re("hp":\d+)re"));  // the creature is placed a few updates in
  const int full = creature_hp(client, slot);
  ASSERT_GT(full, 0) << client.command("actors") << client.command("state") << child.err();
  EXPECT_EQ(client.command("hit " + std::to_string(slot)), R"({"ok":true,"cmd":"hit"})");
  reply_until(client, "state", std::regex(R"("context":"gameplay")"));
  EXPECT_EQ(creature_hp(client, slot), full);

  // Equipment window (root row 2), weapon row, the sword (list row 1 after the starting weapon), Equip.
  give_and_wait(client, "1");
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  reply_until(client, "menu", menu_window(9, 0));
  // The root menu takes no click until the press that opened it is let go, a few updates in: after
  // these frames a click is read. The equipment window has nine rows like the root's, so a click the
  // root let pass could not be told from one it took.
  qvtest::wait_frames(client, qvtest::frames_presented(client), 10);
  std::string menu = click_until(client, 0, 2, "menu", menu_window(9, 0));
  menu = click_until(client, 0, 0, "menu", std::regex(R"("widget":1,"row":2,)"));
  ASSERT_NE(menu.find(R"("widget":1,"row":2,)"), std::string::npos) << menu;  // weapons 0 and 1, take off
  // A click on a row moves the cursor there and then chooses it: the sword's row asks Equip or Cancel.
  menu = click_until(client, 1, 1, "menu", std::regex(R"("widget":2,"row":0,)"));
  ASSERT_NE(menu.find(R"("widget":1,"row":1,"box":)"), std::string::npos) << menu;
  // Until the question has closed and the list with it: a click its first frames wait out must be
  // sent again.
  menu = click_until(client, 2, 0, "menu", menu_window(9, 0));
  ASSERT_TRUE(std::regex_search(menu, menu_window(9, 0))) << menu;
  press_until(client, "back", "state", std::regex(R"("context":"gameplay")"));
  const int before_blow = creature_hp(client, slot);
  EXPECT_EQ(client.command("hit " + std::to_string(slot)), R"({"ok":true,"cmd":"hit"})");
  int after_blow = before_blow;
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       after_blow >= before_blow && std::chrono::steady_clock::now() < deadline;) {
    after_blow = creature_hp(client, slot);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_LT(after_blow, before_blow) << client.command("actors");

  // The save point ahead of the start opens the save window: slot 2 (row 1), Yes.
  client.command("press confirm 100");
  reply_until(client, "menu", menu_window(4, 0));
  click_until(client, 0, 1, "menu", std::regex(R"("widget":2,"row":0,)"));
  click_until(client, 2, 0, "state", std::regex(R"("context":"gameplay")"));
  ASSERT_TRUE(std::filesystem::exists(dir / "user")) << child.err();
  const std::string saved = player_of(reply_until(client, "state", std::regex(R"("context":"gameplay")")));

  // The player changes, then the system panel (root row 5) loads slot 2 back.
  EXPECT_EQ(client.command("hurt 30"), R"({"ok":true,"cmd":"hurt"})");
  EXPECT_EQ(client.command("give 255 500"), R"({"ok":true,"cmd":"give"})");
  // Both are applied between updates of play, which the menu's frames are not: a change still
  // waiting when the menu opens would land after the load.
  reply_until(client, "state", std::regex("\"hp\":" + std::to_string(hp_of(saved) - 30) + ",.*\"gold\":" +
                                              std::to_string(field_of(saved, "gold") + 500) + ","));
  EXPECT_NE(player_of(client.command("state")), saved);
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  reply_until(client, "menu", menu_window(9, 0));
  click_until(client, 0, 5, "menu", menu_window(3, 0));
  click_until(client, 0, 0, "menu", menu_window(4, 0));
  click_until(client, 0, 1, "menu", std::regex(R"("widget":2,"row":0,)"));
  click_until(client, 2, 0, "state", std::regex(R"("context":"gameplay")"));
  const std::string loaded = player_of(reply_until(client, "state", std::regex("\"hp\":" + std::to_string(hp_of(saved)) + ",")));
  EXPECT_EQ(loaded, saved) << child.err();

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// Back (the Backspace key's button) out of the empty magic panel of a new game goes back to the
// root menu, which stays open on the magic row, as back out of any other panel does.
TEST(MenuRoot, BackOutOfTheEmptyMagicPanelGoesBackToTheRootMenu) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  PlayRun run(dir);
  ASSERT_TRUE(run.connect()) << run.child.err_now();
  qvtest::AgentClient& client = run.client;
  reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"));
  press_until(client, "back", "state", std::regex(R"("context":"menu")"));
  reply_until(client, "menu", menu_window(9, 0));
  // An empty list registers no rows.
  const std::regex empty(R"(^\{"ok":true,"cmd":"menu","rows":\[\]\}$)");
  const std::string magic = click_until(client, 0, 1, "menu", empty);
  ASSERT_TRUE(std::regex_search(magic, empty)) << magic;
  EXPECT_EQ(client.command("press back"),
            R"({"ok":true,"cmd":"press","button":"back","holdMs":150})");
  reply_until(client, "menu", menu_window(9, 1), 10s);
  // The held press is over well within these frames; the root menu is still up.
  qvtest::wait_frames(client, qvtest::frames_presented(client), 60);
  const std::string root = client.command("menu");
  EXPECT_TRUE(std::regex_search(root, menu_window(9, 1))) << root;
  EXPECT_NE(client.command("state").find(R"("context":"menu")"), std::string::npos);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child.finish(20s).exit_code, 0);
}

// Captures picture `frame` of a windowed run; with `open_menu` the shell opens the root menu first.
std::vector<unsigned char> capture(const qvtest::TempDir& dir, const std::string& name, bool open_menu) {
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = options_for(dir, port);
  options.env.insert({"SDL_VIDEO_DRIVER", "x11"});
  options.env.insert({"SDL_AUDIO_DRIVER", "dummy"});
  options.env.insert({"QV_CAPTURE", (dir / name).string()});
  options.env.insert({"QV_CAPTURE_FRAME", "400"});
  qvtest::skip_leak_checks(options);
  qvtest::skip_first_run_setup(dir);
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_VK_DEVICE",
                   "QV_VK_VALIDATION"};
  qvtest::Child child(QUENLOR_PROGRAM, {"--skip-intro", "--data", (dir / "tree").string()}, options);
  if (open_menu) {
    qvtest::AgentClient client;
    if (client.connect(port, 60s)) {
      reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"));
      press_until(client, "back", "state", std::regex(R"("context":"menu")"));
    }
  }
  const qvtest::ProcessResult result = child.finish(240s);
  if (result.err.find("none suitable") != std::string::npos) return {};
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return qvtest::capture_bytes(dir / name);
}

TEST(MenuRoot, TheOpenRootMenuIsNotTheBarePlayPicture) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::vector<unsigned char> play = capture(dir, "play.bmp", false);
  if (play.empty()) GTEST_SKIP() << "no Vulkan device";
  const std::vector<unsigned char> menu = capture(dir, "menu.bmp", true);
  ASSERT_EQ(menu.size(), play.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < play.size(); ++i) differing += play[i] != menu[i] ? 1 : 0;
  // The menu's window sprites cover a good part of the right half of the picture.
  EXPECT_GT(differing, play.size() / 50) << differing << " of " << play.size() << " bytes differ";
}
}  // namespace
