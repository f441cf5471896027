// tests/e2e/remote_player_tabard_picture_test.cpp: the real program in its window (Vulkan on the
// software driver, on a private X server) draws a standing knight of another player with the mark on
// its tabard in every one of several pictures in a row, not in some and missing in others, and
// leaves out its name bar when the picture's top would cut it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;
constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024;
constexpr int PICTURES = 8;

// The pixels in the knight's part of the picture that show the mark's light ink (232, 228, 216 lit)
// rather than the red paint or the steel around it.
std::size_t ink_pixels(const qvtest::ScreenPicture& picture) {
  std::size_t count = 0;
  for (int y = static_cast<int>(0.3 * picture.height); y < static_cast<int>(0.9 * picture.height); ++y) {
    for (int x = static_cast<int>(0.35 * picture.width); x < static_cast<int>(0.65 * picture.width); ++x) {
      const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      count += r >= 175 && g >= 170 && b >= 155 && r - b < 50;
    }
  }
  return count;
}

TEST(RemotePlayerTabardPicture, TheTabardsMarkShowsInEveryPicture) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 3);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  // One cell ahead of the new game's start (15.5, 2), in red with the light ink.
  options.env["QV_TEST_REMOTE_PLAYER"] = "15.5,3,1";
  options.env["QV_TEST_NO_PAUSE"] = "1";
  qvtest::skip_first_run_setup(dir);
  qvtest::Child run(QUENLOR_PROGRAM, {"--skip-intro", "--data", (dir / "tree").string()}, options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << run.err_now();
  if (run.wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  qvtest::reply_until(client, "state", std::regex(R"("inGame":true)"), 120s);
  // Past the arrival shimmer.
  qvtest::wait_frames(client, qvtest::frames_presented(client), 90);

  std::vector<std::size_t> counts;
  for (int i = 0; i < PICTURES; ++i) {
    qvtest::wait_frames(client, qvtest::frames_presented(client), 1);
    const qvtest::ScreenPicture picture = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
    ASSERT_GE(qvtest::colours_in(picture, 16), 16u) << "a blank picture";
    counts.push_back(ink_pixels(picture));
  }
  const auto [least, most] = std::minmax_element(counts.begin(), counts.end());
  std::string seen;
  for (const std::size_t count : counts) seen += std::to_string(count) + " ";
  std::printf("[tabard picture] ink pixels: %s\n", seen.c_str());
  EXPECT_GE(*least, 30u) << "the mark is missing in a picture: " << seen;
  EXPECT_GE(*least * 10, *most * 8) << "the mark comes and goes: " << seen;

  // Its name bar shows a cell away; from half a cell it would be cut by the picture's top, an empty
  // box, so it is not drawn.
  const auto bars_drawn = [&] {
    std::smatch m;
    const std::string view = client.command("coop");
    return std::regex_search(view, m, std::regex(R"("nameBarsDrawn":(\d+))")) ? std::stoll(m[1]) : -1;
  };
  long long bars = bars_drawn();
  qvtest::wait_frames(client, qvtest::frames_presented(client), 5);
  EXPECT_GT(bars_drawn(), bars);
  ASSERT_EQ(client.command("move 15 2"), R"({"ok":true,"cmd":"move"})");
  qvtest::reply_until(client, "state", std::regex(R"("pos":\[31000,-?\d+,5000\])"));
  qvtest::wait_frames(client, qvtest::frames_presented(client), 5);
  bars = bars_drawn();
  qvtest::wait_frames(client, qvtest::frames_presented(client), 10);
  EXPECT_EQ(bars_drawn(), bars);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(run.finish(60s).exit_code, 0) << run.err();
}
}  // namespace
