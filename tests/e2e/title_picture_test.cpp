// tests/e2e/title_picture_test.cpp: the real program in its window (Vulkan on the software driver,
// on a private X server) shows the title menu over the title scene: the picture is not blank, it is
// not the picture of play, and the title with a saved game differs from the title without one in
// CONTINUE's row where the agent's menu view places it, and only in the rows of CONTINUE and NEW
// GAME; a move along the choices takes the visible cursor from one row to the next; a load row
// shows which game is saved, its text differing where the saved games differ; and the co-op
// profile's turning figure stays clear of the profile page's rows.
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "port/platform/saves/save_storage.h"
#include "tests/support/agent_client.h"
#include "tests/support/agent_menu.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"
#include "tests/support/title_pages.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// Confirm at the 20th pad read skips the intro, so the title comes up some 90 pictures in; the
// picture saved lies well before the title's 1000 idle pictures run out.
constexpr const char* SKIP_INTRO_INPUT = "20:confirm:3";
constexpr int TITLE_FRAME = 300;
constexpr int PLAY_FRAME = 60;

// The intro skipped, then `button` pressed at the 200th pad read, well after the title came up and
// well before the picture.
std::string skip_intro_then(const std::string& button) {
  return std::string(SKIP_INTRO_INPUT) + ",200:" + button + ":3";
}

// A run: the saves it starts with, its scripted pad input (empty: play, started with --skip-intro),
// and the agent's "title" and "menu" views that show the page meant for the picture.
struct Run {
  std::filesystem::path saves;
  std::string input = SKIP_INTRO_INPUT;
  std::string title = R"("open":true)";
  std::string menu = R"("widget":1,"row":3,)";
};

struct Capture {
  std::string skipped;  // why there is no picture: no Vulkan device
  qvtest::ScreenPicture picture;
  std::string title, menu;     // the agent's views while the page showed
  long long title_frame = -1;  // the pictures presented when the page was first seen
};

// Runs the program in a window until it saves a picture.
Capture capture(const qvtest::PrivateDisplay& display, const qvtest::TempDir& dir,
                const std::string& name, const Run& run) {
  const bool play = run.input.empty();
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
  if (!play) options.env["QV_TEST_INPUT"] = run.input;
  qvtest::skip_leak_checks(options);
  qvtest::skip_first_run_setup(dir);
  options.unset.insert(
      options.unset.end(),
      {"QV_VK_DEVICE", "QV_VK_VALIDATION", "QV_AGENT", "QV_TRACE", "QV_TEST_SETTINGS",
       "QV_TEST_QUICK", "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD", "WAYLAND_DISPLAY"});
  if (play) options.unset.push_back("QV_TEST_INPUT");
  options.limit = 4min;  // lavapipe under a sanitizer on a busy machine
  std::vector<std::string> args = {"--data", (dir / "tree").string(), "--saves",
                                   run.saves.string()};
  if (play) args.push_back("--skip-intro");
  qvtest::Child child(QUENLOR_PROGRAM, args, options);
  Capture out;
  if (!play) {
    qvtest::AgentClient client;
    if (client.connect(port, 90s)) {
      qvtest::reply_until(client, "title", std::regex(run.title), 120s);
      std::smatch m;
      const std::string state = client.command("state");
      if (std::regex_search(state, m, std::regex(R"("frames":(\d+))")))
        out.title_frame = std::stoll(m[1]);
      out.menu = qvtest::reply_until(client, "menu", std::regex(run.menu), 30s);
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

// Whether a screen pixel lies in a box of game pixels (of the 320 by 240 picture), the box grown by
// `overhang` to the right and down.
bool in_box(const qvtest::ScreenPicture& p, int x, int y, const qvtest::MenuRowBox& box,
            double overhang = 0) {
  const double gx = (x + 0.5) * 320.0 / p.width, gy = (y + 0.5) * 240.0 / p.height;
  return gx >= box.x && gx < box.x + box.width + overhang && gy >= box.y &&
         gy < box.y + box.height + overhang;
}

// The screen pixels a game pixel covers.
double game_pixel(const qvtest::ScreenPicture& p) {
  return double(p.width) / 320.0 * p.height / 240.0;
}

// Counts the pixels where two pictures differ, inside and outside the given rows: a row's pointer
// box, grown by the few pixels its text reaches past the box's right and bottom edges.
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
      bool in = false;
      for (const qvtest::MenuRowBox& box : boxes) in = in || in_box(a, x, y, box, TEXT_OVERHANG);
      ++(in ? s.inside : s.outside);
    }
  }
  return s;
}

// Counts the pixels of the cursor's colour (the synthetic menus' pure red, drawn at three quarters)
// inside and outside a row's box.
Spread cursor_pixels(const qvtest::ScreenPicture& p, const qvtest::MenuRowBox& box) {
  Spread s;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.pixels[static_cast<std::size_t>(y) * p.width + x];
      if ((c >> 16 & 255) < 120 || (c >> 8 & 255) > 40 || (c & 255) > 40) continue;
      ++(in_box(p, x, y, box) ? s.inside : s.outside);
    }
  }
  return s;
}

// The boxes of a widget's rows 0 to count - 1 in a "menu" view; fails the test when one is missing.
std::vector<qvtest::MenuRowBox> row_boxes(const std::string& menu, int widget, int count) {
  std::vector<qvtest::MenuRowBox> rows;
  for (int row = 0; row < count; ++row) {
    const std::optional<qvtest::MenuRowBox> box = qvtest::menu_row_box(menu, widget, row);
    EXPECT_TRUE(box.has_value()) << "row " << row << " of " << menu;
    rows.push_back(box.value_or(qvtest::MenuRowBox{}));
  }
  return rows;
}

// A card with one game saved in slot 1, with the experience given.
void write_saves(const std::filesystem::path& folder, int experience) {
  const std::vector<std::uint8_t> image =
      qvtest::card_image({{1, qvtest::valid_saved_game(experience)}});
  qvtest::write_file(folder / qv::save_card_name(qv::SaveCard::Main),
                     std::string(image.begin(), image.end()));
}

// Each test runs the program on a private X server of its own, on the English synthetic world.
class TitlePicture : public testing::Test {
 protected:
  void SetUp() override {
    if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
    qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  }
  qvtest::PrivateDisplay display;
  qvtest::TempDir dir;
};

// One picture of the title without a save shows the rows where the menu view places them and is
// the picture before a move along the choices.
TEST_F(TitlePicture, TheTitleMenuIsDrawnWhereTheMenuViewPlacesItsRowsAndAMoveTakesTheCursorAlong) {
  std::filesystem::create_directories(dir / "no saves");
  write_saves(dir / "saves", 77);

  const Capture fresh = capture(display, dir, "fresh.bmp", {dir / "no saves"});
  if (!fresh.skipped.empty()) GTEST_SKIP() << fresh.skipped;
  const Capture saved = capture(display, dir, "saved.bmp", {dir / "saves"});
  const Capture play = capture(display, dir, "play.bmp", {dir / "no saves", ""});
  // Without a save the cursor starts on NEW GAME; right takes it to COOP.
  const Capture moved = capture(display, dir, "moved.bmp",
                                {dir / "no saves", skip_intro_then("right"),
                                 R"("text":"COOP","value":"","enabled":true,"selected":true)",
                                 R"("widget":1,"row":2,"box":\[[^\]]*\],"cursor":true)"});
  ASSERT_GT(fresh.picture.width, 0);
  ASSERT_EQ(saved.picture.pixels.size(), fresh.picture.pixels.size());
  ASSERT_EQ(play.picture.pixels.size(), fresh.picture.pixels.size());
  ASSERT_EQ(moved.picture.pixels.size(), fresh.picture.pixels.size());

  // The pictures were taken while the main title showed: without a save the cursor is on NEW GAME,
  // with one on CONTINUE.
  for (const Capture* c : {&fresh, &saved}) {
    EXPECT_GE(c->title_frame, 0) << c->title;
    EXPECT_LT(c->title_frame, TITLE_FRAME - 100) << "the title came up too late for the picture";
    EXPECT_NE(c->title.find(R"("open":true,"heading":"",)"), std::string::npos) << c->title;
  }
  EXPECT_NE(fresh.title.find(R"({"text":"CONTINUE","value":"","enabled":false,"selected":false})"),
            std::string::npos)
      << fresh.title;
  EXPECT_NE(fresh.title.find(R"({"text":"NEW GAME","value":"","enabled":true,"selected":true})"),
            std::string::npos)
      << fresh.title;
  EXPECT_NE(saved.title.find(R"({"text":"CONTINUE","value":"","enabled":true,"selected":true})"),
            std::string::npos)
      << saved.title;

  EXPECT_GT(qvtest::colours_in(fresh.picture, 64), 16u) << "the title picture is blank";
  EXPECT_GT(qvtest::pixels_differing(fresh.picture, play.picture), fresh.picture.pixels.size() / 20)
      << "the title picture is the picture of play";

  // The four rows of the main title, as both runs registered them for the pointer.
  const std::vector<qvtest::MenuRowBox> rows = row_boxes(fresh.menu, 1, 4);
  const std::vector<qvtest::MenuRowBox> again = row_boxes(saved.menu, 1, 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(rows[row].x, again[row].x);
    EXPECT_EQ(rows[row].y, again[row].y);
  }
  // With a save CONTINUE is lit and takes the cursor: the two titles differ in its row, in the ink
  // of its letters and the cursor beside them (well over a hundred game pixels), and in NEW GAME's,
  // which lost the cursor, and nowhere else.
  const Spread changed = spread(fresh.picture, saved.picture, {rows[0], rows[1]});
  EXPECT_GT(double(spread(fresh.picture, saved.picture, {rows[0]}).inside),
            120 * game_pixel(fresh.picture))
      << "CONTINUE's row shows no change";
  EXPECT_EQ(changed.outside, 0u) << changed.inside << " pixels changed in the rows";
  // The cursor shows beside the choice that holds it.
  EXPECT_GT(double(cursor_pixels(fresh.picture, rows[1]).inside), 40 * game_pixel(fresh.picture));
  EXPECT_GT(double(cursor_pixels(saved.picture, rows[0]).inside), 40 * game_pixel(saved.picture));

  // A move along the choices takes the visible cursor to the next row: it shows in the row that
  // holds it and nowhere else (a triangle of some 60 game pixels), and nothing else changes.
  EXPECT_GE(moved.title_frame, 0) << moved.title;
  EXPECT_LT(moved.title_frame, TITLE_FRAME) << "the cursor moved too late for the picture";
  const double pixel = game_pixel(fresh.picture);
  EXPECT_EQ(cursor_pixels(fresh.picture, rows[1]).outside, 0u);
  const Spread on_coop = cursor_pixels(moved.picture, rows[2]);
  EXPECT_GT(double(on_coop.inside), 40 * pixel) << "no cursor at COOP";
  EXPECT_EQ(on_coop.outside, 0u);
  EXPECT_EQ(spread(fresh.picture, moved.picture, {rows[1], rows[2]}).outside, 0u);
}

TEST_F(TitlePicture, ALoadRowShowsWhichGameIsSaved) {
  write_saves(dir / "saves 77", 77);
  write_saves(dir / "saves 78", 78);

  // The cursor starts on CONTINUE, which opens the load page; only the experience of slot 1
  // differs.
  const auto load_page = [&](const std::string& name, const std::filesystem::path& saves) {
    return capture(display, dir, name,
                   {saves, skip_intro_then("confirm"), R"("heading":"LOAD")",
                    R"(^(?!.*"widget":1,"row":3,).*"widget":1,"row":2,)"});
  };
  const Capture first = load_page("77.bmp", dir / "saves 77");
  if (!first.skipped.empty()) GTEST_SKIP() << first.skipped;
  const Capture second = load_page("78.bmp", dir / "saves 78");
  ASSERT_GT(first.picture.width, 0);
  ASSERT_EQ(second.picture.pixels.size(), first.picture.pixels.size());
  EXPECT_NE(first.title.find(R"({"text":"1  FLOOR 2  EXP 77",)"), std::string::npos) << first.title;
  EXPECT_NE(second.title.find(R"({"text":"1  FLOOR 2  EXP 78",)"), std::string::npos)
      << second.title;
  for (const Capture* c : {&first, &second}) {
    EXPECT_GE(c->title_frame, 0) << c->title;
    EXPECT_LT(c->title_frame, TITLE_FRAME) << "the page came too late for the picture";
  }
  EXPECT_GT(qvtest::colours_in(first.picture, 64), 16u) << "the load picture is blank";

  // The text of slot 1's row differs in its last digit, and nothing else of the picture does.
  const std::vector<qvtest::MenuRowBox> rows = row_boxes(first.menu, 1, 3);
  const Spread changed = spread(first.picture, second.picture, {rows[0]});
  EXPECT_GT(double(changed.inside), 8 * game_pixel(first.picture))
      << "slot 1's row shows no change";
  EXPECT_EQ(changed.outside, 0u) << changed.inside << " pixels changed in the row";
}

// The profile page's turning figure, with the cross on, stays clear of every row of the page: the
// pixels that change as it turns, over a few pictures, lie in no row's box.
TEST_F(TitlePicture, TheProfileFigureTurnsClearOfThePagesRows) {
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::windowed_options(dir, display, port);
  options.env["QV_TEST_NO_PAUSE"] = "1";
  options.env["QV_TEST_INPUT"] = SKIP_INTRO_INPUT;
  qvtest::skip_first_run_setup(dir);
  qvtest::Child child(QUENLOR_PROGRAM, {"--data", (dir / "tree").string()}, options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 90s)) << child.err_now();
  if (child.wait_for_output("none suitable", 1s)) GTEST_SKIP() << "no Vulkan device";
  qvtest::reply_until(client, "title", std::regex(R"("open":true,"heading":"")"), 120s);
  // Each press waits until the page shows it: COOP, its introduction, the profile; down to SYMBOL,
  // the cross, DONE.
  const std::string profile = qvtest::open_first_profile_page(client);
  ASSERT_NE(profile.find(R"("heading":"PROFILE")"), std::string::npos) << profile;
  ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "SYMBOL"));
  const std::string cross = qvtest::press_on_title(client, "right");
  ASSERT_NE(cross.find(R"("text":"SYMBOL","value":"CROSS")"), std::string::npos) << cross;
  ASSERT_NO_FATAL_FAILURE(qvtest::select_on_title(client, "down", "DONE"));
  const std::string menu = qvtest::reply_until(client, "menu", std::regex(R"("widget":1,"row":4,)"));
  const std::vector<qvtest::MenuRowBox> rows = row_boxes(menu, 1, 5);

  // Pictures some way apart in the figure's turn; the pixels any two of them differ in.
  std::vector<qvtest::ScreenPicture> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.push_back(display.grab_window_after(client, child.pid(), 20));
    ASSERT_EQ(pictures.back().pixels.size(), pictures.front().pixels.size());
  }
  const qvtest::ScreenPicture& first = pictures.front();
  ASSERT_GT(first.width, 0);
  EXPECT_GT(qvtest::colours_in(first, 64), 16u) << "the profile picture is blank";
  std::size_t turning = 0, on_rows = 0;
  for (int y = 0; y < first.height; ++y) {
    for (int x = 0; x < first.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * first.width + x;
      bool changed = false;
      for (const qvtest::ScreenPicture& p : pictures) changed = changed || p.pixels[at] != first.pixels[at];
      if (!changed) continue;
      ++turning;
      bool in = false;
      for (const qvtest::MenuRowBox& box : rows) in = in || in_box(first, x, y, box);
      on_rows += in;
    }
  }
  EXPECT_GT(double(turning), 400 * game_pixel(first)) << "the figure does not turn";
  EXPECT_EQ(on_rows, 0u) << "the figure overlaps the rows";
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  EXPECT_EQ(child.finish(60s).exit_code, 0) << child.err();
}
}  // namespace
