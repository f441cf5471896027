// tests/e2e/talk_test.cpp: on the synthetic world the real program lets the player talk to the
// talking character: facing it from the next cell, straight on or a little to one side, confirm
// shows its dialogue page until a press, every page's picture is found, and in the window the page
// shows in the panel's colour where the floor was.
#include <chrono>
#include <cstdint>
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

const std::regex PLAYING(R"("context":"gameplay","inGame":true)");
const std::regex PAGE_SHOWN(R"("context":"menu")");

int yaw_of(const std::string& state) {
  std::smatch m;
  return std::regex_search(state, m, std::regex(R"("yaw":(-?\d+))")) ? std::stoi(m[1]) : -99999;
}

// Puts the player on the cell in front of the character (one row before it, facing it along +z)
// and waits until the move has happened; the last state.
std::string stand_before_the_character(qvtest::AgentClient& client) {
  EXPECT_EQ(client.command("move " + std::to_string(qvtest::WORLD_EVENT_X) + " " +
                           std::to_string(qvtest::WORLD_EVENT_Z - 1)),
            R"({"ok":true,"cmd":"move"})");
  const int x = qvtest::WORLD_EVENT_X * 2000 + 1000, z = (qvtest::WORLD_EVENT_Z - 1) * 2000 + 1000;
  return qvtest::reply_until(client, "state",
                             std::regex(R"("pos":\[)" + std::to_string(x) + ",-?\\d+," + std::to_string(z) + "\\]"));
}

// Confirm opens the page; once every button is up, a press puts it away and play goes on.
void talk_and_dismiss(qvtest::AgentClient& client, const std::string& when) {
  SCOPED_TRACE(when);
  const std::string shown = qvtest::press_until(client, "confirm", "state", PAGE_SHOWN);
  ASSERT_TRUE(std::regex_search(shown, PAGE_SHOWN)) << shown;
  const std::string back = qvtest::press_until(client, "confirm", "state", PLAYING);
  ASSERT_TRUE(std::regex_search(back, PLAYING)) << back;
}

TEST(Talk, TheCharacterShowsItsPagesFacedStraightOrSlightlyAside) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT"});
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  ASSERT_TRUE(std::regex_search(qvtest::reply_until(client, "state", PLAYING, 60s), PLAYING)) << child.err_now();

  const std::string before = stand_before_the_character(client);
  ASSERT_EQ(yaw_of(before) & 4095, 0) << before;
  talk_and_dismiss(client, "facing it");
  // Until the page's delay has run out, the same page comes again.
  talk_and_dismiss(client, "facing it again");

  // Turned up to 18 degrees away (205 of the 4096 steps of a turn), the point an arm's length ahead
  // is still within the character's reach. A short hold turns the player by 7 to 28 steps.
  std::string turned = before;
  for (int presses = 0; presses < 40 && (yaw_of(turned) & 4095) < 170; ++presses) {
    const int from = yaw_of(turned);
    ASSERT_EQ(client.command("press left 80").find("\"ok\":true"), 1u);
    turned = qvtest::reply_until(client, "state", std::regex(R"("yaw":(?!)" + std::to_string(from) + R"(\b)-?\d+)"), 5s);
  }
  qvtest::wait_frames(client, qvtest::frames_presented(client), 20);  // the last hold is over
  turned = client.command("state");
  const int yaw = yaw_of(turned) & 4095;
  ASSERT_TRUE(yaw >= 170 && yaw <= 205) << turned;
  talk_and_dismiss(client, "turned " + std::to_string(yaw));

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("TALK/"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("TALK/"), std::string::npos) << result.err;
}

// The mean colour of a rectangle given in fractions of the picture, as (r, g, b).
struct Mean {
  double r = 0, g = 0, b = 0;
};
Mean mean_of(const qvtest::ScreenPicture& p, double x0, double y0, double x1, double y1) {
  Mean m;
  int count = 0;
  for (int y = int(y0 * p.height); y < int(y1 * p.height); ++y) {
    for (int x = int(x0 * p.width); x < int(x1 * p.width); ++x) {
      const std::uint32_t pixel = p.pixels[std::size_t(y) * p.width + x];
      m.r += pixel >> 16 & 255, m.g += pixel >> 8 & 255, m.b += pixel & 255;
      ++count;
    }
  }
  if (count > 0) m.r /= count, m.g /= count, m.b /= count;
  return m;
}

std::string text_of(const Mean& m) {
  return "(" + std::to_string(int(m.r)) + ", " + std::to_string(int(m.g)) + ", " + std::to_string(int(m.b)) + ")";
}

TEST(Talk, ThePageShowsInThePanelsColourOverTheBottomOfThePicture) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::WindowedRun run(QUENLOR_PROGRAM, display, false);
  ASSERT_TRUE(run.connect()) << run.child->err_now();
  qvtest::AgentClient& client = run.client;
  ASSERT_TRUE(std::regex_search(qvtest::reply_until(client, "state", PLAYING, 120s), PLAYING)) << run.child->err_now();
  stand_before_the_character(client);
  const qvtest::ScreenPicture floor = display.grab_window_after(client, run.child->pid(), 30);

  const std::string shown = qvtest::press_until(client, "confirm", "state", PAGE_SHOWN);
  ASSERT_TRUE(std::regex_search(shown, PAGE_SHOWN)) << shown;
  // The page fades in over 95 frames, which a software renderer on a busy machine may take a while to draw.
  const long long faded = qvtest::frames_presented(client) + 100;
  const qvtest::ScreenPicture page =
      display.grab_window_after(client, run.child->pid(), faded - qvtest::frames_presented(client));
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.child->finish(60s).exit_code, 0);
  ASSERT_GT(floor.width, 0);
  ASSERT_EQ(page.pixels.size(), floor.pixels.size());

  // Below the page's lines of text and left of the character: the green floor before, the panel's
  // blue (r 3, g 3, b 20 of 31) at nearly full brightness after.
  const Mean before = mean_of(floor, 0.15, 0.84, 0.3, 0.92);
  const Mean after = mean_of(page, 0.15, 0.84, 0.3, 0.92);
  EXPECT_GT(before.g, 2 * before.b) << "floor " << text_of(before);
  EXPECT_GT(after.b, 120) << "page " << text_of(after);
  EXPECT_GT(after.b, 4 * after.r) << "page " << text_of(after);
  EXPECT_GT(after.b, 4 * after.g) << "page " << text_of(after);
}
}  // namespace
