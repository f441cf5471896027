// tests/e2e/floor_handover_test.cpp: the floor hand-over test of a headless run on the synthetic
// world: the floor captured, reloaded and restored in the middle of play leaves the floor trace as
// a run without it writes.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
TEST(FloorHandover, AFloorHandedOverMidPlayTracesAsTheSameRunWithoutIt) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.unset.insert(options.unset.end(),
                       {"QV_SHELL", "QV_AGENT", "QV_TRACE", "QV_FLOOR_DUMP", "QV_TEST_GIVE",
                        "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT"});
  options.env["QV_CAPTURE"] = (dir / "play.bmp").string();
  options.env["QV_CAPTURE_FRAME"] = "150";
  options.env["QV_TEST_INPUT"] = "40:up:30,60:left:20,70:attack:5";
  const std::vector<std::string> args = {"--headless", "--turbo", "--skip-intro", "--data",
                                         (dir / "tree").string()};
  const std::regex handover_line(
      R"(\[QV1\] floor handover at update 50 on floor 1: 42200 bytes, \d+ awake actors, \d+ effects\n)");

  // A hand-over number below 1 runs no hand-over.
  for (const char* at : {"0", "50"}) {
    options.env["QV_FLOOR_TRACE"] = (dir / (std::string(at) + ".trace")).string();
    options.env["QV_FLOOR_HANDOVER"] = at;
    const qvtest::ProcessResult run = qvtest::run_quenlor(args, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(std::regex_search(run.err, handover_line), at == std::string("50")) << run.err;
    EXPECT_NE(qvtest::read_file(dir / (std::string(at) + ".trace")).find("\n90 "),
              std::string::npos)
        << "too few updates traced";
  }
  const qvtest::ProcessResult compared = qvtest::run_quenlor(
      {"--compare-traces", (dir / "0.trace").string(), (dir / "50.trace").string()}, options);
  EXPECT_EQ(compared.exit_code, 0) << compared.out;
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}
}  // namespace
