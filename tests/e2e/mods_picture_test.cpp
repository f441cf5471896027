// tests/e2e/mods_picture_test.cpp: what mods draw shows in the real program's window (Vulkan on the
// software driver, on a private X server): a ui window off the HUD's bars and a rectangle over the
// picture, and a qv.scene marker in the world ahead of the player; a mod that fails is named on
// the screen; and a window opened over another hides the letters behind it.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024;
// The rectangle's colour, which nothing else in the picture has.
constexpr std::uint32_t RECT_COLOUR = 0x33FF99;

// A window with a text, a filled rectangle in window pixels, and a large cyan marker 1500 units
// straight ahead of the player's eye (the start faces +z).
constexpr const char* DRAWING_MOD =
    "function on_update() "
    "  qv.scene.marker(qv.player.x, qv.player.y, qv.player.z + 1500, 800, 0, 1, 1) "
    "end "
    "function on_draw() "
    "  if ui.begin_window('Drawn by a mod') then ui.text('hello from a mod') end ui.end_window() "
    "  ui.draw_rect(20, 500, 200, 120, 0.2, 1, 0.6, 1) "
    "end";

// Starts the program in its window on the world at dir/"tree", past the first-run setup, with no
// pause when the window is unfocused and its shell on `port`.
std::unique_ptr<qvtest::Child> start_windowed(const qvtest::TempDir& dir,
                                              const qvtest::PrivateDisplay& display, int port) {
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  options.env["QV_TEST_NO_PAUSE"] = "1";
  qvtest::skip_first_run_setup(dir);
  return std::make_unique<qvtest::Child>(
      QUENLOR_PROGRAM, std::vector<std::string>{"--skip-intro", "--data", (dir / "tree").string()},
      options);
}

// Writes the world at dir/"tree"; the user's mods folder that the program then reads.
std::filesystem::path world_and_mods(const qvtest::TempDir& dir) {
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  return dir / "user" / "Quenlor" / "Quenlor1" / "mods";
}

// Runs the program in its window until it has shown some pictures of play; the screen then.
qvtest::ScreenPicture picture_of_play(const qvtest::PrivateDisplay& display, bool with_mod) {
  qvtest::TempDir dir;
  const std::filesystem::path mods = world_and_mods(dir);
  if (with_mod) qvtest::write_mod(mods, "drawing", DRAWING_MOD, R"({"default_enabled": true})");
  const int port = qvtest::free_loopback_port();
  const std::unique_ptr<qvtest::Child> child = start_windowed(dir, display, port);
  qvtest::AgentClient client;
  if (!client.connect(port, 90s)) {
    const qvtest::ProcessResult result = child->finish(30s);
    ADD_FAILURE() << "no agent shell: " << result.out << result.err;
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  const std::regex playing(
      R"re("context":"gameplay","inGame":true,"clockMs":\d+,"frames":(\d+))re");
  std::smatch match;
  std::string state;
  do {
    state = client.command("state");
  } while ((!std::regex_search(state, match, playing) || std::stoull(match[1]) < 60) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(std::regex_search(state, match, playing)) << state << child->err();
  qvtest::ScreenPicture picture = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child->finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  if (with_mod) {
    EXPECT_EQ(result.out.find("[drawing] error"), std::string::npos) << result.out;
  }
  return picture;
}

std::size_t count(const qvtest::ScreenPicture& picture, bool (*wanted)(std::uint32_t)) {
  std::size_t n = 0;
  for (const std::uint32_t pixel : picture.pixels) n += wanted(pixel) ? 1 : 0;
  return n;
}

bool rect_coloured(std::uint32_t pixel) { return pixel == RECT_COLOUR; }

// The HUD's bars at the picture's top left.
bool magenta(std::uint32_t pixel) {
  const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
  return r > 120 && b > 120 && g < 60;
}

bool cyan(std::uint32_t pixel) {
  const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
  return g > 120 && b > 120 && r < g / 2 && r < b / 2;
}

TEST(ModsPicture, AModsWindowRectangleAndSceneMarkerShowOnTheScreen) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  const qvtest::ScreenPicture drawn = picture_of_play(display, true);
  const qvtest::ScreenPicture bare = picture_of_play(display, false);
  ASSERT_EQ(bare.pixels.size(), std::size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
  ASSERT_EQ(drawn.pixels.size(), bare.pixels.size());
  EXPECT_GT(qvtest::colours_in(drawn, 64), 32u) << "the picture is blank";
  // The rectangle's 200 by 120 pixels, at the window's scale of at least 1.
  EXPECT_EQ(count(bare, rect_coloured), 0u);
  EXPECT_GE(count(drawn, rect_coloured), 200u * 120u);
  // The mod's window, placed by nobody, leaves the HUD's bars alone.
  EXPECT_GT(count(bare, magenta), 1000u);
  EXPECT_EQ(count(drawn, magenta), count(bare, magenta));
  // The marker covers a good part of the world's middle.
  EXPECT_GT(count(drawn, cyan), count(bare, cyan) + 4000);
  // The window and its text change more than the rectangle and the marker do.
  EXPECT_GT(qvtest::pixels_differing(bare, drawn),
            count(drawn, rect_coloured) + count(drawn, cyan));
}
// The notice's letters, which nothing else in the picture has.
bool notice_coloured(std::uint32_t pixel) { return pixel == 0xFFEBAA; }

// A mod that fails once the player stands west of the start is named on the game screen, once in
// the run, though it fails again after a reload.
TEST(ModsPicture, AModThatFailsIsNamedOnTheScreenOnce) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  const std::filesystem::path mods = world_and_mods(dir);
  const std::string script = "function on_update() if qv.player.x < 25000 then error('lost') end end";
  qvtest::write_mod(mods, "lamps", script, R"({"default_enabled": true, "name": "Bright Lamps"})");
  const int port = qvtest::free_loopback_port();
  const std::unique_ptr<qvtest::Child> child = start_windowed(dir, display, port);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << child->err_now();
  qvtest::reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"), 120s);
  const qvtest::ScreenPicture before = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
  ASSERT_EQ(client.command("move 10 12"), R"({"ok":true,"cmd":"move"})");
  // The notice shows for a short while after the failure: look until it does.
  ASSERT_TRUE(child->wait_for_output("[lamps] error: on_update: main.lua:1: lost", 90s)) << child->out();
  qvtest::ScreenPicture told;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  do {
    told = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT * 2 / 5);  // the top, where it shows: quicker
  } while (count(told, notice_coloured) < 200 && std::chrono::steady_clock::now() < deadline);
  EXPECT_GT(qvtest::colours_in(before, 64), 32u) << "the picture is blank";
  EXPECT_EQ(count(before, notice_coloured), 0u);
  EXPECT_GE(count(told, notice_coloured), 200u);
  // Changed on disk, the mod loads and fails again: the log says so, the screen does not.
  qvtest::write_mod(mods, "lamps", script + " ", "");
  ASSERT_TRUE(child->wait_for_output("[lamps] changed on disk", 30s)) << child->out();
  std::string out = child->out();
  const std::size_t first = out.find("[lamps] error: ");
  ASSERT_NE(first, std::string::npos);
  const auto again = std::chrono::steady_clock::now() + 30s;
  while (out.find("[lamps] error: ", first + 1) == std::string::npos &&
         std::chrono::steady_clock::now() < again) {
    child->read_output(100ms);
    out = child->out();
  }
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child->finish(60s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::size_t told_lines = 0;
  for (std::size_t at = result.out.find("Bright Lamps stopped: see F1 \u2192 Mods");
       at != std::string::npos; at = result.out.find("Bright Lamps stopped", at + 1)) {
    ++told_lines;
  }
  EXPECT_EQ(told_lines, 1u) << result.out;
  EXPECT_NE(result.out.find("[lamps] error: ", first + 1), std::string::npos) << result.out;
}

// Two mods' windows, the second opened over the first: within the front window's body, where it has
// no text of its own, nothing of the letters behind it (nor of the game) shows.
TEST(ModsPicture, AWindowHidesTheWindowBehindIt) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  const std::filesystem::path mods = world_and_mods(dir);
  qvtest::write_mod(mods, "behind",
                    "function on_draw() if ui.begin_window('Behind') then "
                    "for i = 1, 10 do ui.text(string.rep('M', 50)) end end ui.end_window() end",
                    R"({"default_enabled": true})");
  // Its first line in orange, then blank lines.
  qvtest::write_mod(mods, "front",
                    "function on_draw() if ui.begin_window('Front') then "
                    "ui.text_colored(1, 0.5, 0, 'MMMMMMMMMMMM') "
                    "for i = 1, 6 do ui.text(string.rep(' ', 40)) end end ui.end_window() end",
                    R"({"default_enabled": true})");
  const int port = qvtest::free_loopback_port();
  const std::unique_ptr<qvtest::Child> child = start_windowed(dir, display, port);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << child->err_now();
  qvtest::reply_until(client, "state", std::regex(R"("context":"gameplay","inGame":true)"), 120s);
  qvtest::wait_frames(client, qvtest::frames_presented(client), 30);
  const qvtest::ScreenPicture picture = display.grab(SCREEN_WIDTH, SCREEN_HEIGHT);
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child->finish(60s).exit_code, 0) << child->err();
  EXPECT_GT(qvtest::colours_in(picture, 64), 32u) << "the picture is blank";

  // The front window's orange line, then the body under it, as wide as the line.
  int left = picture.width, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t p = picture.pixels[std::size_t(y) * picture.width + x];
      if ((p >> 16 & 0xFF) < 220 || (p >> 8 & 0xFF) < 100 || (p >> 8 & 0xFF) > 160 || (p & 0xFF) > 40) continue;
      left = std::min(left, x), right = std::max(right, x), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(right - left, 40) << "no front window";
  std::set<std::uint32_t> body;
  for (int y = bottom + 6; y < bottom + 6 + 4 * (right - left) / 12; ++y) {
    for (int x = left; x <= right; ++x) body.insert(picture.pixels[std::size_t(y) * picture.width + x]);
  }
  EXPECT_EQ(body.size(), 1u) << "the front window's body is mixed with what lies behind it";
}
}  // namespace
