// tests/e2e/fuzz_replay_seeds_test.cpp: the real program, headless on the synthetic world: recordings
// of fixed seeds in the reflection modes replay to the same state trace from the recording alone, in
// a user folder whose settings differ from the run's, and the fuzzer's warps stay on the floors the
// data holds.
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"
#include "tests/support/fuzz_world.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
struct Seed {
  const char* name;
  std::map<std::string, std::string> env;  // the run's QV_FUZZ settings
};
void PrintTo(const Seed& seed, std::ostream* out) { *out << seed.name; }

class FuzzReplaySeeds : public qvtest::FuzzWorldTest<Seed> {};

// Each seed parted from its replay within its first two updates: the replay took the hook drill's
// rate from the environment, where the recipe's replay gives none, and played with the user
// folder's world update rate. The replay here is given only its recording, and its player has
// another update rate, classic mode and look limit.
TEST_P(FuzzReplaySeeds, ReplaysFromTheRecordingAlone) {
  qvtest::TempDir dir;
  qvtest::ProcessOptions live = qvtest::fuzz_options(dir);
  for (const auto& [name, value] : GetParam().env) live.env[name] = value;
  live.env["QV_FUZZ_TICKS"] = "1200";
  live.env["QV_FUZZ_COVERAGE"] = "0";
  live.env["QV_TRACE"] = (dir / "live.trace").string();
  const qvtest::ProcessResult run = qvtest::run_quenlor(world_args(), live);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\"what\":\"hook-"), std::string::npos) << "the drill changed nothing";

  qvtest::write_file(dir / "user2" / "Quenlor" / "Quenlor1" / "settings.json",
                     R"({"gameplay": {"tick_rate": 20}, "controls": {"look_limit": 30}})");
  qvtest::ProcessOptions again = qvtest::fuzz_options(dir);
  again.env["XDG_DATA_HOME"] = (dir / "user2").string();
  again.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  again.env["QV_TRACE"] = (dir / "replay.trace").string();
  const qvtest::ProcessResult replay = qvtest::run_quenlor(world_args(), again);
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.err.find("fuzz: the recording"), std::string::npos) << replay.err;
  EXPECT_EQ(qvtest::read_file(dir / "user2" / "Quenlor" / "Quenlor1" / "settings.json"),
            R"({"gameplay": {"tick_rate": 20}, "controls": {"look_limit": 30}})");

  const qvtest::ProcessResult compared = qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.exit_code, 0) << compared.out;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(compared.out, counts,
                                std::regex(R"(^\{"ok":true,"equal":true,"updates":(\d+),"updatesA":(\d+),"updatesB":(\d+)\})")))
      << compared.out;
  EXPECT_EQ(counts[1], counts[2]);
  EXPECT_EQ(counts[2], counts[3]);
  EXPECT_GT(std::stoi(counts[1]), 200);
}

INSTANTIATE_TEST_SUITE_P(
    HeldOut, FuzzReplaySeeds,
    testing::Values(Seed{"Hook93027", {{"QV_FUZZ", "93027"}, {"QV_FUZZ_HOOK", "10"}, {"QV_FUZZ_KIT", "1"},
                                       {"QV_FUZZ_AREA", "random"}}},
                    Seed{"Mixed93035", {{"QV_FUZZ", "93035"}, {"QV_FUZZ_RAW", "10000"}, {"QV_FUZZ_CALL", "10000"},
                                        {"QV_FUZZ_HOOK", "1000"}, {"QV_FUZZ_KIT", "1"}, {"QV_FUZZ_AREA", "random"}}},
                    Seed{"Mixed11", {{"QV_FUZZ", "11"}, {"QV_FUZZ_RAW", "300"}, {"QV_FUZZ_CALL", "300"},
                                     {"QV_FUZZ_HOOK", "1"}}}),
    [](const testing::TestParamInfo<Seed>& info) { return std::string(info.param.name); });

// On the default world (floors 0 and 1) a chosen area the data lacks is skipped with a note, and the
// warp macro, fired often, never picks a floor the data lacks: the run ends by itself.
TEST(FuzzWarps, StayOnTheFloorsTheDataHolds) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_FUZZ"] = "7";
  options.env["QV_FUZZ_TICKS"] = "1500";
  options.env["QV_FUZZ_AREA"] = "4";
  options.env["QV_FUZZ_MACRORATE"] = "5000";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  const qvtest::ProcessResult run = qvtest::run_quenlor(qvtest::headless_world_args(dir / "tree"), options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("{\"event\":\"note\",\"what\":\"warp-refused 4: the floor's files are not in the game "
                         "data\",\"update\":1}"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\"name\":\"warp\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("Cannot load required resource"), std::string::npos) << run.err;
}
}  // namespace
