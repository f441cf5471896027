// tests/e2e/title_picture_test.cpp: the real program in its window (Vulkan on the software driver,
// on a private X server) shows the title menu over the title scene: the picture is not blank, it is
// not the picture of play, and the title with a saved game differs from the title without one in
// CONTINUE's row where the agent's menu view places it, and only in the rows of CONTINUE and NEW GAME.
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "port/platform/save_storage.h"
#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Confirm at the 20th pad read skips the intro, so the title comes up some 90 pictures in; the
// picture saved lies well before the title's 1000 idle pictures run out.
constexpr const char* SKIP_INTRO_INPUT = "20:confirm:3";
constexpr int TITLE_FRAME = 300;
constexpr int PLAY_FRAME = 60;

struct Capture {
  std::string skipped;           // why there is no picture: no Vulkan device
  qvtest::ScreenPicture picture;
  std::string title, menu;       // the agent's views while the title showed
  long long title_frame = -1;    // the pictures presented when the title was first seen open
};

// Runs the program in a window until it saves a picture: of the title, or with `play` of play.
Capture capture(const qvtest::PrivateDisplay& display, const qvtest::TempDir& dir, const std::string& name,
                const std::filesystem::path& saves, bool play) {
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["DISPLAY"] = display.name();
  options.env["SDL_VIDEO_DRIVER"] = "x11";
  options.env["SDL_AUDIO_DRIVER"] = "dummy";
  options.env["QV_CRASH_WINDOW"] = "0";
  options.env["QV_TEST_NO_PAUSE"] = "1";
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_CAPTURE"] = (dir / name).string();
  options.env["QV_CAPTURE_FRAME"] = std::to_string(play ? PLAY_FRAME : TITLE_FRAME);
  if (!play) options.env["QV_TEST_INPUT"] = SKIP_INTRO_INPUT;
  qvtest::skip_leak_checks(options);
  qvtest::skip_first_run_setup(dir);
  options.unset.insert(options.unset.end(),
                       {"QV_VK_DEVICE", "QV_VK_VALIDATION", "QV_AGENT", "QV_TRACE", "QV_TEST_SETTINGS",
                        "QV_TEST_QUICK", "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD", "WAYLAND_DISPLAY"});
  if (play) options.unset.push_back("QV_TEST_INPUT");
  options.limit = 4min;  // lavapipe under a sanitizer on a busy machine
  std::vector<std::string> args = {"--data", (dir / "tree").string(), "--saves", saves.string()};
  if (play) args.push_back("--skip-intro");
  qvtest::Child child(QUENLOR_PROGRAM, args, options);
  Capture out;
  if (!play) {
    qvtest::AgentClient client;
    if (client.connect(port, 90s)) {
      qvtest::reply_until(client, "title", std::regex(R"("open":true)"), 120s);
      std::smatch m;
      const std::string state = client.command("state");
      if (std::regex_search(state, m, std::regex(R"("frames":(\d+))"))) out.title_frame = std::stoll(m[1]);
      out.menu = qvtest::reply_until(client, "menu", std::regex(R"("widget":1,"row":3,)"), 30s);
      out.title = client.command("title");
    }
  }
  const qvtest::ProcessResult result = child.finish(4min);
  if (result.err.find("none suitable") != std::string::npos) {
    out.skipped = "no Vulkan device: " + result.err;
    return out;
  }
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  out.picture = qvtest::read_capture(dir / name);
  EXPECT_GT(out.picture.width, 0) << result.out << result.err;
  return out;
}

// Counts the pixels where two pictures differ, inside and outside the given rows (game pixels of the
// 320 by 240 picture): a row's pointer box, grown by the few pixels its text reaches past the box's
// right and bottom edges.
struct Spread {
  std::size_t inside = 0, outside = 0;
};
Spread spread(const qvtest::ScreenPicture& a, const qvtest::ScreenPicture& b,
              const std::vector<qvtest::MenuRowBox>& boxes) {
  constexpr double TEXT_OVERHANG = 8;
  Spread s;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * a.width + x;
      if (a.pixels[at] == b.pixels[at]) continue;
      const double gx = (x + 0.5) * 320.0 / a.width, gy = (y + 0.5) * 240.0 / a.height;
      bool in = false;
      for (const qvtest::MenuRowBox& box : boxes) {
        in = in || (gx >= box.x && gx < box.x + box.width + TEXT_OVERHANG && gy >= box.y &&
                    gy < box.y + box.height + TEXT_OVERHANG);
      }
      ++(in ? s.inside : s.outside);
    }
  }
  return s;
}

TEST(TitlePicture, TheTitleMenuIsDrawnWhereTheMenuViewPlacesItsRows) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  std::filesystem::create_directories(dir / "no saves");
  qvtest::write_file(dir / "saves" / qv::save_card_name(qv::SaveCard::Main), [] {
    const std::vector<std::uint8_t> image = qvtest::card_image({{1, qvtest::valid_saved_game(77)}});
    return std::string(image.begin(), image.end());
  }());

  const Capture fresh = capture(display, dir, "fresh.bmp", dir / "no saves", false);
  if (!fresh.skipped.empty()) GTEST_SKIP() << fresh.skipped;
  const Capture saved = capture(display, dir, "saved.bmp", dir / "saves", false);
  const Capture play = capture(display, dir, "play.bmp", dir / "no saves", true);
  ASSERT_GT(fresh.picture.width, 0);
  ASSERT_EQ(saved.picture.pixels.size(), fresh.picture.pixels.size());
  ASSERT_EQ(play.picture.pixels.size(), fresh.picture.pixels.size());

  // The pictures were taken while the main title showed: without a save the cursor is on NEW GAME,
  // with one on CONTINUE.
  for (const Capture* c : {&fresh, &saved}) {
    EXPECT_GE(c->title_frame, 0) << c->title;
    EXPECT_LT(c->title_frame, TITLE_FRAME - 100) << "the title came up too late for the picture";
    EXPECT_NE(c->title.find(R"("open":true,"heading":"",)"), std::string::npos) << c->title;
  }
  EXPECT_NE(fresh.title.find(R"({"text":"CONTINUE","value":"","enabled":false,"selected":false})"), std::string::npos)
      << fresh.title;
  EXPECT_NE(fresh.title.find(R"({"text":"NEW GAME","value":"","enabled":true,"selected":true})"), std::string::npos)
      << fresh.title;
  EXPECT_NE(saved.title.find(R"({"text":"CONTINUE","value":"","enabled":true,"selected":true})"), std::string::npos)
      << saved.title;

  EXPECT_GT(qvtest::colours_in(fresh.picture, 64), 16u) << "the title picture is blank";
  EXPECT_GT(qvtest::pixels_differing(fresh.picture, play.picture), fresh.picture.pixels.size() / 20)
      << "the title picture is the picture of play";

  // The four rows of the main title, as both runs registered them for the pointer.
  std::vector<qvtest::MenuRowBox> rows;
  for (int row = 0; row < 4; ++row) {
    const std::optional<qvtest::MenuRowBox> box = qvtest::menu_row_box(fresh.menu, 1, row);
    ASSERT_TRUE(box.has_value()) << fresh.menu;
    const std::optional<qvtest::MenuRowBox> again = qvtest::menu_row_box(saved.menu, 1, row);
    ASSERT_TRUE(again.has_value()) << saved.menu;
    EXPECT_EQ(box->x, again->x);
    EXPECT_EQ(box->y, again->y);
    rows.push_back(*box);
  }
  // With a save CONTINUE is lit and takes the cursor: the two titles differ in its row (and, where
  // the cursor shows, in NEW GAME's), and nowhere else.
  const Spread changed = spread(fresh.picture, saved.picture, {rows[0], rows[1]});
  const double pixel = double(fresh.picture.width) / 320.0 * fresh.picture.height / 240.0;
  EXPECT_GT(double(spread(fresh.picture, saved.picture, {rows[0]}).inside), 200 * pixel)
      << "CONTINUE's row shows no change";
  EXPECT_EQ(changed.outside, 0u) << changed.inside << " pixels changed in the rows";
}
}  // namespace
