// tests/e2e/fuzz_saves_test.cpp: the real program, headless on the synthetic world: a fuzz run's
// copy of the player's saves, in the temporary folder, goes with the program however quit signals
// end it as the run starts, and one a dead program left goes with the next fuzz run.
#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"
#include "tests/support/fuzz_run.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using qvtest::names_in;

// A world and the player's saves, one quick save, for runs whose temporary folder is `dir`/tmp.
class FuzzSaves : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::make_world_tree(dir_ / "tree", qvtest::TreeLanguage::English, 6);
    std::filesystem::create_directories(dir_ / "tmp");
    const std::vector<std::uint8_t> card = qvtest::card_image({{1, qvtest::valid_saved_game(300)}});
    qvtest::write_file(dir_ / "saves" / "BISQXT-09412QV.quick",
                       std::string(card.begin(), card.end()));
  }

  // A run of `seed` that plays on until it is stopped, on the player's saves, with `dir`/tmp as its
  // temporary folder.
  qvtest::ProcessOptions run_options(const char* seed) const {
    qvtest::ProcessOptions options = qvtest::unending_run(dir_, seed);
    options.env["TMPDIR"] = (dir_ / "tmp").string();
    return options;
  }

  // In turbo or at normal speed.
  std::vector<std::string> args(bool turbo) const {
    std::vector<std::string> args = qvtest::fuzz_world_args(dir_);
    if (!turbo) std::erase(args, std::string("--turbo"));
    args.insert(args.end(), {"--saves", (dir_ / "saves").string()});
    return args;
  }

  std::vector<std::string> copies() const { return names_in(dir_ / "tmp"); }

  qvtest::TempDir dir_;
};

// A quit signal before the run's first world update ended it only at that update, a second one
// then ended the program at once and left the run's copy of the saves behind with the saves in it,
// and one just as the run made that folder left it behind empty. An end asked for before the first
// world update is taken at once, the signal that comes as the folder is made is taken at the run's
// first look at its events, and a second signal, which ends the program at once, takes the copy
// with it. The signals come from the program itself.
TEST_F(FuzzSaves, QuitSignalsAsARunStartsLeaveNoCopy) {
  struct Case {
    const char* signals;
    int code;    // the exit status, or -1 for an end by the signal
    int signal;  // the signal that ended it, if one did
  };
  const Case cases[] = {
      {"start", 5, 0},
      {"folder", 5, 0},
      {"start,start", -1, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signals);
    qvtest::ProcessOptions options = run_options("5");
    options.env["QV_TEST_FUZZ_SIGNAL"] = c.signals;
    const qvtest::ProcessResult run = qvtest::run_quenlor(args(true), options);
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_EQ(run.signal, c.signal) << run.err;
    EXPECT_EQ(copies(), std::vector<std::string>{});
    if (c.code < 0) continue;
    EXPECT_EQ(qvtest::ended_as(run, dir_, 5, "interrupted: a quit signal"), "0");
    qvtest::replayed_alike(dir_, options, run, 5, args(true));
    EXPECT_EQ(copies(), std::vector<std::string>{});
  }
}

// Two quit signals from outside a tenth of a second apart, as a player's two presses of ^C, while a
// run at normal speed starts: the first waited for the first world update, seconds away, and the
// second ended the program with the copy of the saves left behind. Whichever of them ends the
// program, the copy goes with it.
TEST_F(FuzzSaves, TwoQuitSignalsWhileARunAtNormalSpeedStartsLeaveNoCopy) {
  qvtest::Child child(QUENLOR_PROGRAM, args(false), run_options("5"));
  ASSERT_TRUE(child.wait_for_output("[QV1-FUZZ] {\"event\":\"start\"", std::chrono::minutes(2)))
      << child.err_now();
  child.signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  child.signal(SIGTERM);
  const qvtest::ProcessResult run = child.finish(std::chrono::minutes(1));
  EXPECT_TRUE(run.exit_code == 5 || run.signal == SIGTERM)
      << run.exit_code << " " << run.signal << run.err;
  EXPECT_EQ(copies(), std::vector<std::string>{});
}

// A copy the program could not take away (it was killed) stayed for good. The next fuzz run takes
// away the copies of runs that are gone, and leaves those of runs still playing: one playing beside
// it keeps its copy, with the saves in it, to its own end. A copy of an earlier version's name,
// which that version did not lock, may be a live run's: it stays.
TEST_F(FuzzSaves, ARunTakesAwayTheCopiesOfRunsThatAreGoneAndNoOther) {
  const std::string earlier = "quenlor-fuzz-saves-0badf00d";
  qvtest::write_file(dir_ / "tmp" / earlier / "BISQXT-09412QV.quick", "");
  {
    qvtest::Child killed(QUENLOR_PROGRAM, args(true), run_options("3"));
    ASSERT_TRUE(killed.wait_for_output("[QV1-FUZZ] {\"event\":\"start\"", std::chrono::minutes(2)))
        << killed.err_now();
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.finish(std::chrono::minutes(1)).signal, SIGKILL);
  }
  std::vector<std::string> left = copies();
  std::erase(left, earlier);
  ASSERT_EQ(left.size(), 1u);

  qvtest::ProcessOptions playing_options = run_options("5");
  playing_options.env["QV_FUZZ_STATUS"] = "600";
  qvtest::Child playing(QUENLOR_PROGRAM, args(true), playing_options);
  ASSERT_TRUE(playing.wait_for_output("[QV1-FUZZ] {\"event\":\"status\"", std::chrono::minutes(2)))
      << playing.err_now();
  std::vector<std::string> kept = copies();
  std::erase(kept, earlier);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept, left);

  qvtest::ProcessOptions beside = run_options("7");
  beside.env["QV_FUZZ_TICKS"] = "300";
  beside.env["QV_FUZZ_OUT"] = (dir_ / "beside.log").string();
  const qvtest::ProcessResult short_run = qvtest::run_quenlor(args(true), beside);
  EXPECT_EQ(short_run.exit_code, 0) << short_run.err;
  std::vector<std::string> both = {earlier, kept[0]};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(copies(), both);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "tmp" / kept[0] / "BISQXT-09412QV.quick"));

  playing.signal(SIGTERM);
  EXPECT_EQ(playing.finish(std::chrono::minutes(1)).exit_code, 5);
  EXPECT_EQ(copies(), std::vector<std::string>{earlier});
}
}  // namespace
