// tests/e2e/first_run_test.cpp: the real program started without a data folder: the packaged
// build's trees move into the user folder, and with nothing to play and no display it stops,
// printing what the box it could not show asked for and how to go on.
#include <chrono>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/screen_grab.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

qvtest::ProcessOptions packaged(const qvtest::TempDir& dir) {
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"APPIMAGE", (dir / "app" / "Quenlor1.AppImage").string()},
                 {"SDL_VIDEO_DRIVER", "dummy"}};
  options.unset = {"QV_LANGUAGE"};
  options.working_directory = dir.path().string();
  return options;
}

// The same on the X display `display`, as a player's desktop gives it.
qvtest::ProcessOptions packaged_on(const qvtest::TempDir& dir, const qvtest::PrivateDisplay& display) {
  qvtest::ProcessOptions options = packaged(dir);
  options.env["DISPLAY"] = display.name();
  options.env["SDL_VIDEO_DRIVER"] = "x11";
  options.unset.push_back("WAYLAND_DISPLAY");
  return options;
}
}  // namespace

TEST(FirstRun, PackagedTreesMoveIntoTheUserFolder) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "app/data/ja", qvtest::TreeLanguage::Japanese);
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--turbo", "--skip-intro", "--language", "ja"},
                      packaged(dir));
  ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (Japanese).\n", 30s)) << child.err();
  child.signal(SIGTERM);
  EXPECT_EQ(child.finish(30s).exit_code, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "user/Quenlor/Quenlor1/data/ja/GAME.EXE"));
  EXPECT_FALSE(std::filesystem::exists(dir / "app/data"));
}

TEST(FirstRun, NothingToPlayWithoutADisplayEndsWithStatusOne) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "app");
  const qvtest::ProcessResult result =
      qvtest::run_quenlor({"--headless", "--skip-intro"}, packaged(dir));
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_EQ(result.out.find("Starting Qerenvald"), std::string::npos);
  // The box that asks for the disc cannot be shown, so its title and text go to the output.
  EXPECT_NE(result.out.find("Cannot show a message box: "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nQuenlor1: Choose your Qerenvald (Japan) disc image: the original, "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\n\nThe game files are copied out of it once, into "), std::string::npos)
      << result.out;
  // No file dialog either: the output says how to go on instead.
  EXPECT_NE(result.out.find("\nNo file dialog can be shown here (the program runs headless).\nStart "
                            "Quenlor1 again with your disc image or a folder of game files named on "
                            "the command line: quenlor1 --disc IMAGE, or quenlor1 --data FOLDER.\n"),
            std::string::npos)
      << result.out;
}

// With a display at hand, a headless run opened the first start's box on it and waited for a click.
TEST(FirstRun, HeadlessShowsNoBoxWhateverTheDisplay) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "app");
  qvtest::ProcessOptions options = packaged_on(dir, display);
  options.limit = 120s;
  const qvtest::ProcessResult result = qvtest::run_quenlor({"--headless", "--skip-intro"}, options);
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("Cannot show a message box: the program runs headless\nQuenlor1: Choose your "
                            "Qerenvald (Japan) disc image"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nNo file dialog can be shown here (the program runs headless).\n"),
            std::string::npos)
      << result.out;
}

// SDL turned the signal into a quit event, which nobody reads while a box waits: the program stayed
// at the first start's box. The box, shown from a child process of SDL's, must end with it.
TEST(FirstRun, SigtermEndsTheProgramWhileABoxWaits) {
  qvtest::PrivateDisplay display;
  if (display.name().empty()) GTEST_SKIP() << display.skip_reason();
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "app");
  qvtest::ProcessOptions options = packaged_on(dir, display);
  options.env["QV_CRASH_WINDOW"] = "0";
  qvtest::skip_leak_checks(options);
  qvtest::Child child(QUENLOR_PROGRAM, {"--skip-intro"}, options);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  bool shown = false;
  while (!(shown = display.shows_a_window()) && std::chrono::steady_clock::now() < deadline) {
    child.read_output(100ms);
  }
  ASSERT_TRUE(shown) << child.out() << child.err_now();
  child.signal(SIGTERM);
  const qvtest::ProcessResult result = child.finish(60s);
  EXPECT_EQ(result.signal, SIGTERM) << result.out << result.err;
  // The box went with it.
  const auto gone_by = std::chrono::steady_clock::now() + 60s;
  while (display.shows_a_window() && std::chrono::steady_clock::now() < gone_by) {
    child.read_output(100ms);
  }
  EXPECT_FALSE(display.shows_a_window());
}
