// tests/e2e/fuzz_speed_test.cpp: the real program, headless on the synthetic world, played by the
// fuzzer at normal speed, paced by real time, and replayed in turbo and at normal speed.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"
#include "tests/support/fuzz_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using qvtest::fuzz_lines;

// The command line of a headless run on the world at `dir`/tree, in turbo or at normal speed.
std::vector<std::string> world_args(const qvtest::TempDir& dir, bool turbo) {
  std::vector<std::string> args = qvtest::fuzz_world_args(dir);
  if (!turbo) std::erase(args, std::string("--turbo"));
  return args;
}

// A headless run without --turbo took its ticks from the real clock, by which its presses were
// recorded: its replay's trace differed from the first update, a replay in turbo ended with
// replay-long, and one at normal speed made another run that ended with 0 all the same. The run's
// ticks are the game's own, as in turbo, and real time only paces them: its recording replays to
// the same trace and end at either speed. A replay that ends after as many updates in another state
// than its run's fails.
TEST(FuzzSpeed, ARunAtNormalSpeedReplaysAlikeAtEitherSpeed) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_FUZZ"] = "99700";
  options.env["QV_FUZZ_TICKS"] = "420";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  options.env["QV_TRACE"] = (dir / "live.trace").string();
  const auto started = std::chrono::steady_clock::now();
  const qvtest::ProcessResult live = qvtest::run_quenlor(world_args(dir, false), options);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  // 420 ticks of the game's clock, paced by real time, take seven seconds at the least.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(7));
  EXPECT_EQ(fuzz_lines(live.out, "violation"), std::vector<std::string>{});
  const std::string updates = qvtest::end_updates(live.out);
  ASSERT_NE(updates, "") << live.out;

  for (const bool turbo : {true, false}) {
    SCOPED_TRACE(turbo ? "replayed in turbo" : "replayed at normal speed");
    const std::string trace = turbo ? "turbo.trace" : "normal.trace";
    options.env["QV_TRACE"] = (dir / trace).string();
    const qvtest::ProcessResult replay =
        qvtest::replayed_alike(dir, options, live, 0, world_args(dir, turbo));
    EXPECT_EQ(fuzz_lines(replay.out, "violation"), std::vector<std::string>{});
    const qvtest::ProcessResult compared =
        qvtest::compare_traces(dir, dir / "live.trace", dir / trace);
    EXPECT_EQ(compared.out, "{\"ok\":true,\"equal\":true,\"updates\":" + updates +
                                ",\"updatesA\":" + updates + ",\"updatesB\":" + updates + "}\n");
  }

  // The run's end line with another state than its run ended in.
  const std::string text = qvtest::read_file(dir / "fuzz-input.log");
  const std::string end = qvtest::recorded_end(dir / "fuzz-input.log");
  ASSERT_EQ(end, "e " + updates + " 0");
  qvtest::write_file(dir / "fuzz-input.log",
                     text.substr(0, text.rfind("\ne ") + 1) + end + " state 0\n");
  options.env.erase("QV_TRACE");
  options.env.erase("QV_FUZZ");
  options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  const qvtest::ProcessResult other = qvtest::run_quenlor(world_args(dir, true), options);
  EXPECT_EQ(other.exit_code, 3) << other.err;
  const std::vector<std::string> violations = fuzz_lines(other.out, "violation");
  ASSERT_EQ(violations.size(), 1u) << other.out;
  EXPECT_EQ(violations[0].rfind(
                "[QV1-FUZZ] {\"event\":\"violation\",\"kind\":\"replay-diverged\",\"update\":" +
                    updates + ",",
                0),
            0u)
      << violations[0];
  EXPECT_EQ(qvtest::end_updates(other.out), updates);
}
}  // namespace
