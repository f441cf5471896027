// tests/e2e/steady_play_allocation_test.cpp: once play has settled, a headless frame of play
// allocates nothing on the main thread.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
TEST(SteadyPlayAllocation, FramesOfPlayAllocateNothing) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  // Walks and turns through the counted frames; the picture of a later frame ends the run.
  options.env["QV_TEST_INPUT"] = "0:up:400,150:left:60";
  options.env["QV_ALLOCATION_FRAMES"] = "120:300";
  options.env["QV_CAPTURE"] = (dir / "end.bmp").string();
  options.env["QV_CAPTURE_FRAME"] = "320";
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_SHELL", "QV_TRACE"});
  const qvtest::ProcessResult result = qvtest::run_process(
      QUENLOR_ALLOCATION_PROBE,
      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::smatch count;
  const std::regex line(R"(\[allocation-probe\] frames 120 to 300: (\d+) allocations, (\d+) bytes)");
  ASSERT_TRUE(std::regex_search(result.out, count, line)) << result.out << result.err;
  EXPECT_EQ(count[1], "0") << count[0];
}
}  // namespace
