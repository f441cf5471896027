// tests/e2e/cutscene_test.cpp: the real program starts with the intro: a press leads to the title,
// a new game flies through the new-game scene into play, an idle title replays the intro, and a
// quick load during the intro leaves through "B0/MIX3." into the loaded game.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/agent_client.h"
#include "tests/support/player_view.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

qvtest::ProcessOptions options_for(const qvtest::TempDir& dir, int port) {
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_QUICK",
                                             "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT",
                                             "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD"});
  return options;
}

// `turbo` off keeps the game on the real clock: in turbo the program can run the title's 1000 idle
// frames between two of the test's looks at it, so a press meant for the title meets the intro.
std::vector<std::string> args_for(const qvtest::TempDir& dir, bool skip_intro, bool turbo = true) {
  std::vector<std::string> args = {"--headless"};
  if (turbo) args.push_back("--turbo");
  if (skip_intro) args.push_back("--skip-intro");
  args.insert(args.end(), {"--data", (dir / "tree").string(), "--saves", (dir / "saves").string()});
  return args;
}

bool in_context(const qvtest::PlayerView& view, const char* context) { return view.context == context; }

// Presses confirm now and again until the program shows the title menu: a press that falls into
// a load or a bank's wait, where nothing reads the pad, is lost. `last_press` is the clock seen just
// before the last press: the title's idle time cannot begin earlier.
qvtest::PlayerView press_until_title(qvtest::AgentClient& client, long long* last_press = nullptr) {
  long long pressed_at = -1'000'000;
  return qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) {
    if (in_context(v, "menu")) return true;
    if (v.clock_ms - pressed_at > 1500) {
      client.command("press confirm 200");
      pressed_at = v.clock_ms;
      if (last_press != nullptr) *last_press = pressed_at;
    }
    return false;
  });
}

class Cutscene : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
    std::filesystem::create_directories(dir / "saves");
  }
  qvtest::TempDir dir;
};

TEST_F(Cutscene, APressLeavesTheIntroForTheTitleAndANewGameFliesIntoPlay) {
  const int port = qvtest::free_loopback_port();
  // On the real clock, so that the press on the title comes before it gives way to the intro.
  qvtest::Child child(QUENLOR_PROGRAM, args_for(dir, false, false), options_for(dir, port));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  // The intro plays in the opening context, long past its first picture, until a press.
  const qvtest::PlayerView intro = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) {
    return in_context(v, "opening") && v.clock_ms > 4000;
  });
  ASSERT_EQ(intro.context, "opening") << child.err();
  EXPECT_EQ(intro.area, 0);
  const qvtest::PlayerView title = press_until_title(client);
  ASSERT_EQ(title.context, "menu") << child.err();
  // The title first waits for every button to be let go; a press comes after that.
  qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.clock_ms > title.clock_ms + 500; });
  client.command("press confirm 200");
  const qvtest::PlayerView flight =
      qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return in_context(v, "opening"); });
  ASSERT_EQ(flight.context, "opening");
  // The scene runs its 30 s and more on the real clock.
  const qvtest::PlayerView play =
      qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); }, 20ms, 180s);
  EXPECT_TRUE(play.playing()) << play.context << child.err();
  // The new-game scene is long: play begins well after the press that chose it.
  EXPECT_GT(play.clock_ms, flight.clock_ms + 30000);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(30s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST_F(Cutscene, AnIdleTitleReplaysTheIntro) {
  const int port = qvtest::free_loopback_port();
  // On the real clock: in turbo the presses that leave the intro can reach the title before it
  // is seen, and choose a row there.
  qvtest::Child child(QUENLOR_PROGRAM, args_for(dir, false, false), options_for(dir, port));
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  long long last_press = 0;
  const qvtest::PlayerView title = press_until_title(client, &last_press);
  ASSERT_EQ(title.context, "menu") << child.err();
  // Nothing pressed: after 1000 idle frames the title gives way to the intro, then comes back. The
  // title may be seen after it opened, so its idle time is counted from the last press.
  const qvtest::PlayerView replay = qvtest::wait_for_view(
      client, [](const qvtest::PlayerView& v) { return in_context(v, "opening"); }, 20ms, 60s);
  ASSERT_EQ(replay.context, "opening");
  EXPECT_GT(replay.clock_ms, last_press + 1000 * 1000 / 60);
  const qvtest::PlayerView again = qvtest::wait_for_view(
      client, [](const qvtest::PlayerView& v) { return in_context(v, "menu"); }, 20ms, 180s);
  EXPECT_EQ(again.context, "menu");
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}

TEST_F(Cutscene, AQuickLoadDuringTheIntroLeavesThroughMix3) {
  // A quick save from a first game.
  {
    qvtest::ProcessOptions options = options_for(dir, qvtest::free_loopback_port());
    options.env["QV_TEST_QUICK"] = "s@20";
    qvtest::Child child(QUENLOR_PROGRAM, args_for(dir, true), options);
    ASSERT_TRUE(child.wait_for_output("[quicksave] Quick saved", 60s)) << child.err();
    child.signal(SIGTERM);
    child.finish(30s);
  }
  // Without "B0/MIX3." the way out of the intro stops the program on that file.
  const std::filesystem::path mix3 = dir / "tree" / "QV" / "B0" / "MIX3.";
  const std::filesystem::path kept = dir / "MIX3.kept";
  std::filesystem::rename(mix3, kept);
  qvtest::ProcessOptions options = options_for(dir, qvtest::free_loopback_port());
  options.env["QV_TEST_TITLE_LOAD"] = "1";
  const qvtest::ProcessResult missing = qvtest::run_quenlor(args_for(dir, false), options);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("Cannot load required resource QV/B0/MIX3.."), std::string::npos) << missing.err;
  // With it, the quick save is loaded into play.
  std::filesystem::rename(kept, mix3);
  qvtest::Child child(QUENLOR_PROGRAM, args_for(dir, false), options);
  EXPECT_TRUE(child.wait_for_output("[quicksave] Quick loaded", 60s)) << child.out() << child.err();
  child.signal(SIGTERM);
  EXPECT_EQ(child.finish(30s).exit_code, 0);
}
}  // namespace
