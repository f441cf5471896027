// tests/e2e/overlay_picture_test.cpp: the real program in its window (Vulkan on the software
// driver, on a private X server) shows the settings overlay, and on a first run the setup, over the
// picture of play, and the description box of an item the item list shows.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// The whole screen of the private server: the window manager-less server centres the window.
constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

// Runs the program with a window until it has presented some pictures of play, grabs the screen
// and quits it through the agent.
// With `first_run` the settings file is a fresh one, so the setup opens at its welcome step.
qvtest::ScreenPicture picture_of_play(const qvtest::PrivateDisplay& display,
                                      const char* settings_page, bool first_run = false) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  if (!first_run) qvtest::skip_first_run_setup(dir);
  if (settings_page != nullptr) options.env["QV_TEST_SETTINGS"] = settings_page;
  qvtest::Child child(QUENLOR_PROGRAM, {"--skip-intro", "--data", (dir / "tree").string()},
                      options);
  qvtest::AgentClient client;
  if (!client.connect(port, 90s)) {
    ADD_FAILURE() << "no agent shell: " << child.err();
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  qvtest::ScreenPicture picture;
  if (first_run) {
    // The setup holds the game under it, so no picture of play is counted: wait for the setup's
    // welcome step, then for its window on the screen.
    std::string setup;
    do {
      setup = client.command("setup");
    } while (setup.find(R"("setup":{"step":"welcome",)") == std::string::npos &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_NE(setup.find(R"("setup":{"step":"welcome",)"), std::string::npos) << setup;
    EXPECT_NE(setup.find(R"("welcome":{"title":"Welcome",)"), std::string::npos) << setup;
    // The same lit picture twice in a row: the window has settled.
    qvtest::ScreenPicture last;
    do {
      last = std::move(picture);
      picture = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
    } while ((qvtest::colours_in(picture, 64) <= 32 || last.pixels != picture.pixels) &&
             std::chrono::steady_clock::now() < deadline);
  } else {
    const std::regex playing(
        R"re("context":"gameplay","inGame":true,"clockMs":\d+,"frames":(\d+))re");
    std::smatch match;
    std::string state;
    do {
      state = client.command("state");
    } while ((!std::regex_search(state, match, playing) || std::stoull(match[1]) < 40) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(std::regex_search(state, match, playing)) << state << child.err();
    picture = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  if (settings_page != nullptr) {
    EXPECT_NE(result.out.find("[overlay] ready - press F1 for settings"), std::string::npos)
        << result.out;
  }
  return picture;
}

TEST(OverlayPicture, TheOpenOverlayDrawsOverThePictureOfPlay) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  const qvtest::ScreenPicture bare = picture_of_play(display, nullptr);
  const qvtest::ScreenPicture open = picture_of_play(display, "Display");
  ASSERT_EQ(bare.pixels.size(), std::size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
  ASSERT_EQ(open.pixels.size(), bare.pixels.size());
  EXPECT_GT(qvtest::colours_in(open, 64), 32u) << "the overlay picture is blank";
  // The menu bar, the Settings window and its page list cover a good part of the window.
  EXPECT_GT(qvtest::pixels_differing(bare, open), bare.pixels.size() / 20);

  // A fresh settings file opens the first-run setup's window over the game.
  const qvtest::ScreenPicture setup = picture_of_play(display, nullptr, true);
  ASSERT_EQ(setup.pixels.size(), bare.pixels.size());
  EXPECT_GT(qvtest::colours_in(setup, 64), 32u) << "the setup picture is blank";
  EXPECT_GT(qvtest::pixels_differing(bare, setup), bare.pixels.size() / 20);
}

// The screen once the game has presented 30 more pictures.
qvtest::ScreenPicture settled_grab(const qvtest::PrivateDisplay& display, qvtest::AgentClient& client) {
  qvtest::wait_frames(client, qvtest::frames_presented(client), 30);
  return display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
}

TEST(OverlayPicture, TheItemListShowsTheHerbsDescriptionInABox) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::WindowedRun run(QUENLOR_PROGRAM, display, false);
  ASSERT_TRUE(run.connect()) << run.child->err_now();
  qvtest::AgentClient& client = run.client;
  qvtest::reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"), 120s);
  EXPECT_EQ(client.command("give 43 1"), R"({"ok":true,"cmd":"give"})");
  qvtest::open_item_list(client, std::regex(R"("preview":\{"item":43\})"));
  // The box with the description, without it, and with it again: the box's pixels are those that
  // change with the setting and come back with it (the menu's turning model changes all the while).
  const qvtest::ScreenPicture shown = settled_grab(display, client);
  EXPECT_EQ(client.command("option overlay.item_descriptions false"), R"({"ok":true,"cmd":"option"})");
  const qvtest::ScreenPicture hidden = settled_grab(display, client);
  EXPECT_EQ(client.command("option overlay.item_descriptions true"), R"({"ok":true,"cmd":"option"})");
  const qvtest::ScreenPicture again = settled_grab(display, client);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(60s).exit_code, 0);
  ASSERT_EQ(shown.pixels.size(), std::size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
  ASSERT_EQ(hidden.pixels.size(), shown.pixels.size());
  ASSERT_EQ(again.pixels.size(), shown.pixels.size());
  EXPECT_GT(qvtest::colours_in(shown, 64), 8u) << "the picture is blank";
  std::size_t box = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i)
    box += shown.pixels[i] != hidden.pixels[i] && shown.pixels[i] == again.pixels[i] ? 1 : 0;
  // A box of 126 by more than 10 of the game's 320 by 240 pixels, at least twice as large on screen.
  EXPECT_GT(box, 126u * 10 * 4 / 2) << box << " pixels";
}
}  // namespace
