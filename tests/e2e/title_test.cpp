// tests/e2e/title_test.cpp: the title screen of the real program: with a game saved in slot 1 the
// title opens on CONTINUE, and choosing that slot starts play on the saved floor; a mod's menu
// shows on the MOD page in capitals and steps as the settings pages do; a game saved at a save
// point in one run is loaded from the title in the next and stands where it was saved, NEW GAME
// starts where a new game does, a join through the room code page shows the online service's
// answer and the public rooms page its rooms; the co-op profile page shows the player's looks and
// keeps them in the user folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "port/platform/saves/save_storage.h"
#include "src/game/map/map_object_pool.h"
#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/map_object_builder.h"
#include "tests/support/mod_folder.h"
#include "tests/support/player_view.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/sound_tree.h"
#include "tests/support/standin_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/title_pages.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

class Title : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
    std::filesystem::create_directories(dir / "saves");
  }
  qvtest::ProcessOptions options(int port) {
    qvtest::ProcessOptions options = qvtest::isolated_options(dir);
    options.env["QV_SHELL"] = std::to_string(port);
    options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_QUICK",
                                               "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD"});
    return options;
  }
  // A run that works the title's top page keeps the game on the real clock (`turbo` off): in turbo
  // the program can run the page's 1000 idle frames between two of the test's presses, and the
  // page gives way to the intro.
  std::vector<std::string> args(bool turbo = true) {
    std::vector<std::string> args = {"--headless"};
    if (turbo) args.push_back("--turbo");
    args.insert(args.end(), {"--data", (dir / "tree").string(), "--saves", (dir / "saves").string()});
    return args;
  }
  qvtest::TempDir dir;
};

// Presses confirm now and again until the title menu shows (a press during a load is lost).
qvtest::PlayerView press_until_title(qvtest::AgentClient& client) {
  long long pressed_at = -1'000'000;
  const qvtest::PlayerView title = qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) {
    if (v.context == "menu") return true;
    if (v.clock_ms - pressed_at > 1500) {
      client.command("press confirm 200");
      pressed_at = v.clock_ms;
    }
    return false;
  });
  // The press that opened the title may still be held, and the title waits for every button to
  // be let go: a next press while it is held would only hold it longer.
  client.command("release");
  qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.clock_ms > title.clock_ms + 300; });
  return title;
}

void press_after(qvtest::AgentClient& client, const qvtest::PlayerView& since, const char* button) {
  qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.clock_ms > since.clock_ms + 500; });
  client.command(std::string("press ") + button + " 100");
}

TEST_F(Title, ContinueLoadsTheChosenSlotIntoPlay) {
  qvtest::write_file(dir / "saves" / qv::save_card_name(qv::SaveCard::Main), [] {
    const std::vector<std::uint8_t> image = qvtest::card_image({{1, qvtest::valid_saved_game(77)}});
    return std::string(image.begin(), image.end());
  }());
  const int port = qvtest::free_loopback_port();
  qvtest::Child child(QUENLOR_PROGRAM, args(false), options(port));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  const qvtest::PlayerView title = press_until_title(client);
  ASSERT_EQ(title.context, "menu") << child.err();
  EXPECT_EQ(client.command("title"),
            R"({"ok":true,"cmd":"title","open":true,"heading":"","code":"","lines":[],"details":[],"note":"",)"
            R"("rows":[{"text":"CONTINUE","value":"","enabled":true,"selected":true},)"
            R"({"text":"NEW GAME","value":"","enabled":true,"selected":false},)"
            R"({"text":"COOP","value":"","enabled":true,"selected":false},)"
            R"({"text":"MODS","value":"","enabled":true,"selected":false}]})");
  EXPECT_EQ(client.command("title type 12"),
            R"({"ok":false,"error":"the join or name page is not up, or it does not take that key"})");
  EXPECT_EQ(client.command("title 123"), R"({"ok":false,"error":"title [type <text>]"})");
  press_after(client, title, "confirm");  // CONTINUE
  const qvtest::PlayerView load = qvtest::wait_for_view(
      client, [&](const qvtest::PlayerView&) { return client.command("title").find("\"LOAD\"") != std::string::npos; });
  EXPECT_EQ(client.command("title"),
            R"({"ok":true,"cmd":"title","open":true,"heading":"LOAD","code":"","lines":[],"details":[],"note":"",)"
            R"("rows":[{"text":"1  FLOOR 2  EXP 77","value":"","enabled":true,"selected":true},)"
            R"({"text":"2  EMPTY","value":"","enabled":false,"selected":false},)"
            R"({"text":"3  EMPTY","value":"","enabled":false,"selected":false}]})");
  press_after(client, load, "confirm");  // slot 1
  const qvtest::PlayerView play =
      qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
  ASSERT_TRUE(play.playing()) << play.context << child.err();
  EXPECT_EQ(play.area, 2) << child.out();
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}

// The player stands where `expected` stood: on its floor, at its position, facing its way.
void expect_same_place(const qvtest::PlayerView& view, const qvtest::PlayerView& expected) {
  EXPECT_EQ(view.area, expected.area);
  EXPECT_EQ(view.x, expected.x);
  EXPECT_EQ(view.z, expected.z);
  EXPECT_EQ(view.yaw, expected.yaw);
}

// The text and value of each row in a "title" reply, as "TEXT=VALUE".
std::vector<std::string> row_values(const std::string& title) {
  std::vector<std::string> rows;
  const std::regex row(R"re("text":"([^"]*)","value":"([^"]*)")re");
  for (auto it = std::sregex_iterator(title.begin(), title.end(), row);
       it != std::sregex_iterator(); ++it) {
    rows.push_back((*it)[1].str() + "=" + (*it)[2].str());
  }
  return rows;
}

TEST_F(Title, AModsMenuRowsShowInTheMenuFontsCapitalsAndStepAsTheSettingsPagesDo) {
  qvtest::write_mod(
      dir / "user" / "Quenlor" / "Quenlor1" / "mods", "tweaks", "function on_load() end",
      R"({"default_enabled": true, "name": "Speed Tweaks", "menu": [)"
      R"({"key": "pace", "label": "Speed", "type": "choice", "choices": [)"
      R"({"value": "slow", "label": "Slow"}, {"value": "fast", "label": "Fast"}]},)"
      R"({"key": "jump", "label": "Jump", "type": "number", "min": 0, "max": 10, "step": 4}]})");
  const int port = qvtest::free_loopback_port();
  qvtest::Child child(QUENLOR_PROGRAM, args(false), options(port));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  ASSERT_EQ(press_until_title(client).context, "menu") << child.err();
  ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "right", "MODS"));
  const std::string mods = qvtest::press_on_title(client, "confirm");
  EXPECT_EQ(row_values(mods), (std::vector<std::string>{"SPEED TWEAKS=ON", "BACK="})) << mods;
  const std::string mod = qvtest::press_on_title(client, "confirm");
  EXPECT_NE(mod.find(R"("heading":"SPEED TWEAKS")"), std::string::npos) << mod;
  EXPECT_EQ(row_values(mod), (std::vector<std::string>{"SWITCH=ON", "SPEED=SLOW", "JUMP=0"}))
      << mod;
  // The jump row steps 0, 4, 8 and wraps to 0 through the option table.
  ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "JUMP"));
  for (const char* value : {"JUMP=4", "JUMP=8", "JUMP=0"}) {
    EXPECT_EQ(row_values(qvtest::press_on_title(client, "right"))[2], value);
  }
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}

TEST_F(Title, AGameSavedInOneRunLoadsFromTheTitleWhereItWasSavedAndNewGameStartsAfresh) {
  qvtest::write_save_point_floor(dir / "tree");
  qvtest::PlayerView start, saved;
  {  // Play from a new game, step onto the save point's cell and save in slot 1.
    const int port = qvtest::free_loopback_port();
    std::vector<std::string> skip_intro = args();
    skip_intro.push_back("--skip-intro");
    qvtest::Child child(QUENLOR_PROGRAM, skip_intro, options(port));
    qvtest::AgentClient client;
    ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
    start = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
    ASSERT_TRUE(start.playing()) << child.err();
    EXPECT_EQ(client.command("move 15 2"), R"({"ok":true,"cmd":"move"})");
    const qvtest::PlayerView moved =
        qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.z != start.z; });
    ASSERT_NE(moved.z, start.z);
    client.command("press confirm 100");
    ASSERT_NE(qvtest::reply_until(client, "menu", std::regex(R"("widget":0,"row":3,)")).find(R"("widget":0,"row":3,)"),
              std::string::npos);
    qvtest::press_until(client, "confirm", "menu", std::regex(R"("widget":2,"row":0,)"));  // slot 1
    qvtest::click_until(client, 2, 0, "state", std::regex(R"("context":"gameplay")"));   // yes
    saved = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
    EXPECT_EQ(saved.x, moved.x);
    EXPECT_EQ(saved.z, moved.z);
    ASSERT_TRUE(std::filesystem::exists(dir / "saves" / qv::save_card_name(qv::SaveCard::Main))) << child.err();
    EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(child.finish(30s).exit_code, 0);
  }
  {  // The next start: CONTINUE, slot 1, and the player stands where the save was made.
    const int port = qvtest::free_loopback_port();
    qvtest::Child child(QUENLOR_PROGRAM, args(false), options(port));
    qvtest::AgentClient client;
    ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
    ASSERT_EQ(press_until_title(client).context, "menu") << child.err();
    ASSERT_EQ(qvtest::selected_row(client.command("title")), "CONTINUE");
    const std::string load = qvtest::press_on_title(client, "confirm");
    EXPECT_NE(load.find(R"("heading":"LOAD")"), std::string::npos) << load;
    EXPECT_EQ(qvtest::selected_row(load), "1  FLOOR 1  EXP 0") << load;
    client.command("press confirm 100");
    const qvtest::PlayerView loaded =
        qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
    ASSERT_TRUE(loaded.playing()) << loaded.context << child.err();
    expect_same_place(loaded, saved);
    EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(child.finish(30s).exit_code, 0);
  }
  {  // Another start on a stand-in online service: a join by code finds no host, the public rooms
     // page lists the service's rooms; then NEW GAME starts afresh.
    qvtest::StandinService service({.rooms = {{"PQRSTUV2", "OFFERED", 3, 2, 4}}});
    const int port = qvtest::free_loopback_port();
    qvtest::ProcessOptions run = options(port);
    run.env["QV_ONLINE_SERVICE"] = service.base();
    qvtest::Child child(QUENLOR_PROGRAM, args(false), run);
    qvtest::AgentClient client;
    ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
    ASSERT_EQ(press_until_title(client).context, "menu") << child.err();
    ASSERT_NO_FATAL_FAILURE(qvtest::open_first_profile_page(client));
    ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "DONE"));
    qvtest::press_on_title(client, "confirm");
    ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "JOIN BY CODE"));
    const std::string join = qvtest::press_on_title(client, "confirm");
    EXPECT_NE(join.find(R"("heading":"ROOM CODE")"), std::string::npos) << join;
    EXPECT_NE(client.command("title type 12345678").find(R"("code":"12345678")"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "up", "JOIN"));
    qvtest::press_on_title(client, "confirm");
    const std::string failed =
        qvtest::reply_until(client, "title", std::regex(R"("note":"NO ONE IS HOSTING THAT ROOM")"));
    EXPECT_NE(failed.find(R"("heading":"ROOM CODE","code":"12345678")"), std::string::npos) << failed;
    EXPECT_NE(failed.find(R"("note":"NO ONE IS HOSTING THAT ROOM")"), std::string::npos) << failed;
    qvtest::press_on_title(client, "back");
    ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "PUBLIC ROOMS"));
    qvtest::press_on_title(client, "confirm");
    const std::string listed = qvtest::reply_until(client, "title", std::regex(R"("text":"OFFERED")"));
    EXPECT_NE(listed.find(R"({"text":"OFFERED","value":"FLOOR 3  2/4")"), std::string::npos) << listed;
    qvtest::press_on_title(client, "back");
    qvtest::press_on_title(client, "back");
    ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "left", "NEW GAME"));
    client.command("press confirm 100");
    // The new-game scene runs its 30 s and more on the real clock.
    const qvtest::PlayerView fresh =
        qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); }, 20ms, 180s);
    ASSERT_TRUE(fresh.playing()) << fresh.context << child.err();
    expect_same_place(fresh, start);
    EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
    EXPECT_EQ(child.finish(30s).exit_code, 0);
  }
}

// The profile page's first visit: the name made from the player id in the user folder, then each
// colour, helmet and symbol in the player's tables, kept in "coop.profile" when done.
TEST_F(Title, TheProfilePageShowsThePlayersLooksAndKeepsThemInTheUserFolder) {
  const std::filesystem::path user = dir / "user" / "Quenlor" / "Quenlor1";
  qvtest::write_file(user / "coop.id", "10042\n");
  const int port = qvtest::free_loopback_port();
  qvtest::Child child(QUENLOR_PROGRAM, args(false), options(port));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  ASSERT_EQ(press_until_title(client).context, "menu") << child.err();
  std::string profile;
  ASSERT_NO_FATAL_FAILURE(profile = qvtest::open_first_profile_page(client));
  EXPECT_NE(profile.find(R"("heading":"PROFILE")"), std::string::npos) << profile;
  for (const char* row : {R"("text":"NAME","value":"PLAYER0042")", R"("text":"COLOUR","value":"BLUE")",
                          R"("text":"HELMET","value":"GREAT HELM")", R"("text":"SYMBOL","value":"NONE")"}) {
    EXPECT_NE(profile.find(row), std::string::npos) << row << "\n" << profile;
  }
  struct Step {
    const char* row;
    const char* button;
    const char* shown;
  };
  const Step steps[] = {{"COLOUR", "right", R"("text":"COLOUR","value":"RED")"},
                        {"COLOUR", "left", R"("text":"COLOUR","value":"BLUE")"},
                        {"COLOUR", "left", R"("text":"COLOUR","value":"ORANGE")"},
                        {"HELMET", "right", R"("text":"HELMET","value":"FLUTED HELM")"},
                        {"SYMBOL", "right", R"("text":"SYMBOL","value":"CROSS")"}};
  for (const Step& s : steps) {
    ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", s.row));
    const std::string page = qvtest::press_on_title(client, s.button);
    EXPECT_NE(page.find(s.shown), std::string::npos) << s.shown << "\n" << page;
  }
  ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "DONE"));
  const std::string coop = qvtest::press_on_title(client, "confirm");
  EXPECT_NE(coop.find(R"("heading":"COOP")"), std::string::npos) << coop;
  EXPECT_EQ(qvtest::read_file(user / "coop.profile"), "name=PLAYER0042\ncolour=7\nhelmet=1\nsymbol=1\n");
  EXPECT_EQ(qvtest::read_file(user / "coop.id"), "10042\n");
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}
}  // namespace
