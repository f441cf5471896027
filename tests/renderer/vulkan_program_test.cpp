// tests/renderer/vulkan_program_test.cpp: the real program drawing through Vulkan in an X11 window:
// its start-up lines and the pipeline cache kept at shutdown and read at the next start.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/world_builder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
using namespace std::chrono_literals;

// Starts the real program in an X11 window on a built world tree and judges it from outside, by
// its output, its exit code and the files it leaves. Both tests make a temporary directory, take
// their environment from windowed() so that the program's data home lies inside it, and skip when
// there is no display or no suitable Vulkan device. One test stops the program with SIGTERM and
// starts it again over the same directory; the other waits for it to exit and counts the colours
// of a captured picture.
qvtest::ProcessOptions windowed(const qvtest::TempDir& dir) {
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"SDL_VIDEO_DRIVER", "x11"},
                 {"SDL_AUDIO_DRIVER", "dummy"},
                 {"QV_CRASH_WINDOW", "0"},
                 {"QV_TEST_NO_PAUSE", "1"}};
  qvtest::skip_leak_checks(options);
  qvtest::skip_first_run_setup(dir);
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_VK_DEVICE", "QV_VK_VALIDATION"};
  options.working_directory = dir.path().string();
  return options;
}

TEST(VulkanProgram, DrawsInAWindowAndKeepsThePipelineCache) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  // The "user" part repeats the XDG_DATA_HOME set in windowed(); the two have to change together.
  const std::filesystem::path cache =
      dir / "user" / "Quenlor" / "Quenlor1" / "vulkan-pipelines.bin";
  // Both runs share one directory, so the second starts with the cache file that the first left.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    qvtest::Child child(QUENLOR_PROGRAM,
                        {"--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                        windowed(dir));
    if (!child.wait_for_output("[vulkan] depth ", 60s)) {
      // The child is finished first to have its whole output: "none suitable" on stderr turns the
      // failure into a skip, and anything else fails with both streams shown.
      const qvtest::ProcessResult failed = child.finish(30s);
      if (failed.err.find("none suitable") != std::string::npos) {
        GTEST_SKIP() << "no Vulkan device: " << failed.err;
      }
      FAIL() << failed.out << failed.err;
    }
    ASSERT_TRUE(child.wait_for_output("Starting Qerenvald (English v1.0).\n", 60s)) << child.err();
    child.signal(SIGTERM);
    const qvtest::ProcessResult result = child.finish(60s);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find(", target 15-bit\n"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_FALSE(std::filesystem::exists(cache.string() + ".partial"));
  }
}

TEST(VulkanProgram, TheIntroIsDrawn) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = windowed(dir);
  // A picture of the intro's flight over its floor, after the first picture has faded in.
  options.env["QV_CAPTURE"] = (dir / "intro.bmp").string();
  options.env["QV_CAPTURE_FRAME"] = "120";
  options.limit = std::chrono::minutes(4);  // lavapipe draws slowly on a busy machine
  const qvtest::ProcessResult result =
      qvtest::run_quenlor({"--turbo", "--data", (dir / "tree").string()}, options);
  // Tested before the exit code, so that a machine without a device skips instead of failing on
  // it.
  if (result.err.find("none suitable") != std::string::npos) GTEST_SKIP() << "no Vulkan device";
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string bmp = qvtest::read_file(dir / "intro.bmp");
  ASSERT_GT(bmp.size(), 54u);
  std::set<std::uint32_t> colours;
  // Pixels start after the 54 bytes of BMP headers (14 for the file, 40 for the picture); i + 2
  // keeps the last triple inside the data.
  for (std::size_t i = 54; i + 2 < bmp.size(); i += 3) {
    // The bytes 10 20 30 (hex) pack to 0x302010. Each char goes through uint8_t first, or a value
    // from 0x80 up could sign-extend over the other two.
    colours.insert(static_cast<std::uint8_t>(bmp[i]) | static_cast<std::uint8_t>(bmp[i + 1]) << 8 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(bmp[i + 2])) << 16);
  }
  EXPECT_GT(colours.size(), 8u);
}
}  // namespace
