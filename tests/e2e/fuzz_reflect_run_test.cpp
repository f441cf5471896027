// tests/e2e/fuzz_reflect_run_test.cpp: the real program, headless on the synthetic world, fuzzed
// through the reflection layer (random writes, random calls, the hook drill) from fixed seeds: each
// run ends by itself, and its recording replays to the same state trace.
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"
#include "tests/support/fuzz_world.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {
struct Mode {
  const char* variable;
  const char* seed;
  const char* macro;  // the macro or note that shows the mode at work
};
void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.variable; }

class FuzzReflectRun : public qvtest::FuzzWorldTest<Mode> {
 protected:
  static qvtest::ProcessResult run(const qvtest::TempDir& dir, const std::string& user, const std::string& trace,
                                   const std::pair<std::string, std::string>& start) {
    qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
    options.env[start.first] = start.second;
    options.env[GetParam().variable] = "2000";
    options.env["QV_FUZZ_TICKS"] = "6000";
    options.env["QV_FUZZ_AREA"] = "random";
    options.env["QV_FUZZ_KIT"] = "1";
    options.env["QV_FUZZ_COVERAGE"] = "0";
    options.env["QV_TRACE"] = (dir / trace).string();
    options.env["XDG_DATA_HOME"] = (dir / user).string();
    return qvtest::run_quenlor(world_args(), options);
  }
};

TEST_P(FuzzReflectRun, FixedSeedRunEndsByItselfAndReplaysToTheSameTrace) {
  qvtest::TempDir dir;
  const qvtest::ProcessResult live = run(dir, "user", "live.trace", {"QV_FUZZ", GetParam().seed});
  ASSERT_EQ(live.exit_code, 0) << live.err;
  EXPECT_NE(live.out.find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << live.out;
  EXPECT_NE(live.out.find(GetParam().macro), std::string::npos) << live.out;
  EXPECT_EQ(live.out.find("\"event\":\"violation\""), std::string::npos) << live.out;

  const qvtest::ProcessResult replay =
      run(dir, "user2", "replay.trace", {"QV_FUZZ_REPLAY", (dir / "fuzz-input.log").string()});
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.err.find("fuzz: the recording"), std::string::npos) << replay.err;
  const qvtest::ProcessResult compared = qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, FuzzReflectRun,
                         testing::Values(Mode{"QV_FUZZ_RAW", "2", "\"name\":\"raw\""},
                                         Mode{"QV_FUZZ_CALL", "2", "\"name\":\"call\""},
                                         Mode{"QV_FUZZ_HOOK", "2", "\"what\":\"hook-arguments "}),
                         [](const testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.variable + 8);
                         });

// Seeds whose writes, calls and hooks once gave the game values past its 32-bit arithmetic (a far
// character, experience past its cap, a huge collision radius, an effect at the end of the range):
// each runs just past the update where the sanitized program used to stop, and now ends by itself.
struct HeldOutSeed {
  const char* seed;
  const char* ticks;  // just past the update of the old fault
  std::map<std::string, std::string> settings;  // the rates, and any setting unlike the suite's
  int update;  // the update of the old fault
};
void PrintTo(const HeldOutSeed& seed, std::ostream* out) { *out << seed.seed; }

class FuzzReflectHeldOut : public qvtest::FuzzWorldTest<HeldOutSeed> {};

TEST_P(FuzzReflectHeldOut, RunsPastTheUpdateThatOverflowedAndEndsByItself) {
  qvtest::TempDir dir;
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_FUZZ"] = GetParam().seed;
  options.env["QV_FUZZ_TICKS"] = GetParam().ticks;
  options.env["QV_FUZZ_AREA"] = "random";
  options.env["QV_FUZZ_KIT"] = "1";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  for (const auto& [variable, value] : GetParam().settings) options.env[variable] = value;
  const qvtest::ProcessResult live = qvtest::run_quenlor(world_args(), options);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  EXPECT_EQ(live.err.find("runtime error"), std::string::npos) << live.err;
  std::smatch end;
  ASSERT_TRUE(std::regex_search(
      live.out, end, std::regex("\\{\"event\":\"end\",\"code\":0,[^\n]*\"updates\":(\\d+)")))
      << live.out;
  EXPECT_GT(std::stoi(end[1]), GetParam().update) << end[0];
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, FuzzReflectHeldOut,
    testing::Values(
        HeldOutSeed{"93037",
                    "7600",
                    {{"QV_FUZZ_RAW", "1000"}, {"QV_FUZZ_CALL", "1000"}, {"QV_FUZZ_HOOK", "10"}},
                    1554},
        HeldOutSeed{"91203",
                    "15400",
                    {{"QV_FUZZ_RAW", "300"}, {"QV_FUZZ_CALL", "300"}, {"QV_FUZZ_HOOK", "1"}},
                    3075},
        HeldOutSeed{"93005", "49600", {{"QV_FUZZ_RAW", "10000"}}, 11236},
        // An empty area is none: the run starts where the game does.
        HeldOutSeed{"98106",
                    "13200",
                    {{"QV_FUZZ_RAW", "2"}, {"QV_FUZZ_CALL", "2"}, {"QV_FUZZ_HOOK", "2"}, {"QV_FUZZ_AREA", ""}},
                    2725}),
    [](const testing::TestParamInfo<HeldOutSeed>& info) { return std::string(info.param.seed); });
}  // namespace
