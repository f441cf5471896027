// tests/e2e/steady_play_allocation_test.cpp: once play has settled, a frame of play allocates
// nothing on the main thread, neither through operator new nor inside SDL: headless, headless with
// ten mods that run every update, and in a window drawn through Vulkan.
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
struct SteadyRun {
  const char* name;
  bool windowed;
  int mods;
};

void PrintTo(const SteadyRun& run, std::ostream* out) { *out << run.name; }

class SteadyPlayAllocation : public testing::TestWithParam<SteadyRun> {};

TEST_P(SteadyPlayAllocation, FramesOfPlayAllocateNothing) {
  const SteadyRun run = GetParam();
  const char* display = std::getenv("DISPLAY");
  if (run.windowed && (!display || !*display)) GTEST_SKIP() << "no X display (run the tests under xvfb-run)";
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  for (int i = 0; i < run.mods; ++i) {
    qvtest::write_mod(dir / "user" / "Quenlor" / "Quenlor1" / "mods", "ticker" + std::to_string(i),
                      "ticks = 0 function on_update() ticks = ticks + 1 end", "{\"default_enabled\":true}");
  }
  // Walks and turns through the counted frames; the picture of a later frame ends the run.
  options.env["QV_TEST_INPUT"] = "0:up:400,150:left:60";
  options.env["QV_ALLOCATION_FRAMES"] = "120:300";
  options.env["QV_CAPTURE"] = (dir / "end.bmp").string();
  options.env["QV_CAPTURE_FRAME"] = "320";
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_SHELL", "QV_TRACE", "QV_VK_DEVICE", "QV_VK_VALIDATION"});
  std::vector<std::string> arguments{"--turbo", "--skip-intro", "--data", (dir / "tree").string()};
  if (run.windowed) {
    options.env.insert({{"SDL_VIDEO_DRIVER", "x11"}, {"SDL_AUDIO_DRIVER", "dummy"}, {"QV_CRASH_WINDOW", "0"},
                        {"QV_TEST_NO_PAUSE", "1"}});
    qvtest::skip_leak_checks(options);  // the Vulkan driver keeps some of its memory to the end
    qvtest::skip_first_run_setup(dir);
    options.limit = std::chrono::minutes(4);  // lavapipe under a sanitizer on a busy machine
  } else {
    arguments.insert(arguments.begin(), "--headless");
  }
  const qvtest::ProcessResult result = qvtest::run_process(QUENLOR_ALLOCATION_PROBE, arguments, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::smatch count;
  const std::regex line(R"(\[allocation-probe\] frames 120 to 300: (\d+) allocations, (\d+) bytes, (\d+) by SDL)");
  ASSERT_TRUE(std::regex_search(result.out, count, line)) << result.out << result.err;
  EXPECT_EQ(count[1], "0") << count[0] << result.err;
  EXPECT_EQ(count[3], "0") << count[0] << result.err;
  if (run.mods > 0) {
    EXPECT_EQ(result.out.find("error"), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SteadyPlayAllocation,
                         testing::Values(SteadyRun{"Headless", false, 0}, SteadyRun{"TenMods", false, 10},
                                         SteadyRun{"Windowed", true, 0}),
                         [](const testing::TestParamInfo<SteadyRun>& info) { return info.param.name; });
}  // namespace
