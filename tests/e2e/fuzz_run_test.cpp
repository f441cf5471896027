// tests/e2e/fuzz_run_test.cpp: the real program, headless on the synthetic world, played by the
// fuzzer from a seed and replayed from its recording.
#include <csignal>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/fuzz_options.h"
#include "tests/support/fuzz_run.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using qvtest::end_state;
using qvtest::end_updates;
using qvtest::ended_as;
using qvtest::fuzz_lines;
using qvtest::fuzz_options;
using qvtest::names_in;
using qvtest::replayed_alike;
using qvtest::unending_run;

std::vector<std::string> args_for(const qvtest::TempDir& dir) { return qvtest::fuzz_world_args(dir); }

// A seeded run of a few thousand updates over every floor finds nothing wrong; its recording
// replays to the same state trace.
TEST(FuzzRun, FixedSeedRunFindsNothingAndItsReplayTracesAlike) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::ProcessOptions options = fuzz_options(dir);
  options.env["QV_FUZZ"] = "7";
  options.env["QV_FUZZ_TICKS"] = "12000";
  options.env["QV_FUZZ_AREA"] = "2";
  options.env["QV_FUZZ_KIT"] = "1";
  options.env["QV_TRACE"] = (dir / "live.trace").string();
  const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  EXPECT_NE(live.out.find("[QV1-FUZZ] {\"event\":\"start\",\"seed\":7,\"ticks\":12000,\"ticksPerSecond\":60,"
                          "\"replay\":false}\n"),
            std::string::npos);
  EXPECT_EQ(fuzz_lines(live.out, "violation"), std::vector<std::string>{});
  const std::vector<std::string> end = fuzz_lines(live.out, "end");
  ASSERT_EQ(end.size(), 1u) << live.out;
  EXPECT_NE(end[0].find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << end[0];
  EXPECT_NE(end[0].find(",\"violations\":0,\"kinds\":{},\"macros\":{\"goto\":"), std::string::npos) << end[0];
  const std::smatch updates = [&] {
    std::smatch m;
    std::regex_search(end[0], m, std::regex("\"updates\":(\\d+)"));
    return m;
  }();
  EXPECT_GE(std::stoi(updates[1]), 2000) << end[0];
  EXPECT_EQ(fuzz_lines(live.out, "macro")[0],
            "[QV1-FUZZ] {\"event\":\"macro\",\"name\":\"warp\",\"args\":\"2\",\"update\":1}");

  const std::string recording = qvtest::read_file(dir / "fuzz-input.log");
  EXPECT_EQ(recording.rfind("# quenlor-fuzz 1\nseed 7\nnote QV_FUZZ_TICKS=12000\nnote QV_FUZZ_AREA=2\n"
                            "note QV_FUZZ_KIT=1\n",
                            0),
            0u)
      << recording;
  EXPECT_NE(recording.find("\nm 1 warp 2\nm 1 kit\n"), std::string::npos) << recording;
  const std::string coverage = qvtest::read_file(dir / "fuzz-coverage.txt");
  EXPECT_EQ(coverage.rfind("floor ", 0), 0u) << coverage;
  EXPECT_NE(coverage.find("\nfloor 2\n"), std::string::npos) << coverage;
  EXPECT_NE(coverage.find("\ncell 2 "), std::string::npos) << coverage;

  qvtest::ProcessOptions replay_options = fuzz_options(dir);
  replay_options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  replay_options.env["QV_FUZZ_TICKS"] = "12000";
  replay_options.env["QV_FUZZ_AREA"] = "2";
  replay_options.env["QV_FUZZ_KIT"] = "1";
  replay_options.env["QV_FUZZ_COVERAGE"] = "0";
  replay_options.env["QV_TRACE"] = (dir / "replay.trace").string();
  replay_options.env["XDG_DATA_HOME"] = (dir / "user2").string();
  const qvtest::ProcessResult replay = qvtest::run_quenlor(args_for(dir), replay_options);
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.err.find("fuzz: the recording"), std::string::npos) << replay.err;
  EXPECT_NE(replay.out.find("[QV1-FUZZ] {\"event\":\"start\",\"seed\":7,\"ticks\":12000,\"ticksPerSecond\":60,"
                            "\"replay\":true}\n"),
            std::string::npos);
  EXPECT_EQ(fuzz_lines(replay.out, "macro"), fuzz_lines(live.out, "macro"));
  EXPECT_EQ(qvtest::read_file(dir / "fuzz-input.log"), recording);

  const qvtest::ProcessResult compared = qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.exit_code, 0) << compared.out;
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}

// A broken pack found mid-run stops the run with its violation, and the replay stops at the same
// update with the same line; a replay under other settings says so. A replay without QV_FUZZ_STOP
// played on past that update and ended with 0: it stops where the run stopped, with its status. A
// replay without the broken pack found nothing there and ended with the run's 3 all the same, as
// though it had repeated the run: it reports that it did not.
TEST(FuzzRun, BrokenInvariantIsReportedAndReplayedAtTheSameUpdate) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::ProcessOptions options = fuzz_options(dir);
  options.env["QV_FUZZ"] = "11";
  options.env["QV_FUZZ_AREA"] = "3";
  options.env["QV_FUZZ_MACRORATE"] = "1000";
  options.env["QV_FUZZ_TICKS"] = "6000";
  options.env["QV_FUZZ_STOP"] = "yes";
  options.env["QV_TEST_FUZZ_BREAK"] = "250";
  options.env["QV_FUZZ_OUT"] = (dir / "broken.log").string();
  const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(live.exit_code, 3) << live.err;
  const std::vector<std::string> violations = fuzz_lines(live.out, "violation");
  ASSERT_EQ(violations.size(), 1u) << live.out;
  std::smatch found;
  ASSERT_TRUE(std::regex_match(violations[0], found,
                               std::regex("\\[QV1-FUZZ\\] \\{\"event\":\"violation\",\"kind\":\"items\",\"update\":"
                                          "(\\d+),\"tick\":\\d+,\"detail\":\"item 78 count 1\"\\}")))
      << violations[0];
  EXPECT_GE(std::stoi(found[1]), 250);
  EXPECT_NE(live.out.find("{\"event\":\"end\",\"code\":3,"), std::string::npos);
  EXPECT_GE(fuzz_lines(live.out, "macro").size(), 2u);

  options.env.erase("QV_FUZZ");
  options.env["QV_FUZZ_TICKS"] = "6001";
  options.env["QV_FUZZ_REPLAY"] = (dir / "broken.log").string();
  options.env["XDG_DATA_HOME"] = (dir / "user2").string();
  const qvtest::ProcessResult replay = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(replay.exit_code, 3) << replay.err;
  EXPECT_EQ(fuzz_lines(replay.out, "violation"), violations);
  EXPECT_EQ(fuzz_lines(replay.out, "macro"), fuzz_lines(live.out, "macro"));
  EXPECT_NE(replay.err.find("[QV1] fuzz: the recording " + (dir / "broken.log").string() +
                            " was made with other settings (recorded: QV_FUZZ_TICKS=6000; now: QV_FUZZ_TICKS=6001); it replays as recorded\n"),
            std::string::npos)
      << replay.err;
  const std::string updates = end_updates(live.out);
  ASSERT_NE(updates, "") << live.out;
  EXPECT_EQ(qvtest::recorded_end(dir / "broken.log"), "e " + updates + " 3");
  EXPECT_EQ(end_updates(replay.out), updates);

  options.env.erase("QV_FUZZ_STOP");
  const qvtest::ProcessResult unstopped = qvtest::run_quenlor(args_for(dir), options);
  EXPECT_EQ(unstopped.exit_code, 3) << unstopped.err;
  EXPECT_EQ(fuzz_lines(unstopped.out, "violation"), violations);
  EXPECT_EQ(end_updates(unstopped.out), updates) << unstopped.out;

  options.env.erase("QV_TEST_FUZZ_BREAK");
  const qvtest::ProcessResult unbroken = qvtest::run_quenlor(args_for(dir), options);
  EXPECT_EQ(unbroken.exit_code, 3) << unbroken.err;
  const std::vector<std::string> missed = fuzz_lines(unbroken.out, "violation");
  ASSERT_EQ(missed.size(), 1u) << unbroken.out;
  EXPECT_EQ(
      missed[0].rfind("[QV1-FUZZ] {\"event\":\"violation\",\"kind\":\"replay-missed\",\"update\":" +
                          updates + ",",
                      0),
      0u)
      << missed[0];
  EXPECT_NE(missed[0].find("\"detail\":\"the recorded run stopped on a problem at world update " +
                           updates + ", the replay found none there\"}"),
            std::string::npos)
      << missed[0];
  EXPECT_NE(unbroken.out.find("{\"event\":\"end\",\"code\":3,\"updates\":" + updates +
                              ",\"violations\":1,\"kinds\":{\"replay-missed\":1},"),
            std::string::npos)
      << unbroken.out;
}

// A run that loads the quick save it found and then quick-saves plays on a copy of the player's
// saves, which stay as they were; its replay starts from the saves as the run found them, kept
// beside the recording, even where the player's saves are gone. A recording without them replays
// from the player's saves (the same as the run's again, so that it repeats the run) and says so.
TEST(FuzzRun, ReplayStartsFromTheSavesTheRunFound) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  std::filesystem::create_directories(dir / "saves");
  const std::vector<std::uint8_t> card = qvtest::card_image({{1, qvtest::valid_saved_game(300)}});
  const std::string quick(card.begin(), card.end());
  qvtest::write_file(dir / "saves" / "BISQXT-09412QV.quick", quick);
  std::vector<std::string> args = args_for(dir);
  args.insert(args.end(), {"--saves", (dir / "saves").string()});
  qvtest::ProcessOptions options = fuzz_options(dir);
  options.env["QV_FUZZ"] = "5";
  options.env["QV_FUZZ_TICKS"] = "3000";
  options.env["QV_FUZZ_LOAD"] = "1";
  options.env["QV_FUZZ_WEIGHTS"] = "warp=0,save=2000";
  options.env["QV_TRACE"] = (dir / "live.trace").string();
  const qvtest::ProcessResult live = qvtest::run_quenlor(args, options);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  const std::vector<std::string> macros = fuzz_lines(live.out, "macro");
  ASSERT_FALSE(macros.empty());
  EXPECT_EQ(macros[0], "[QV1-FUZZ] {\"event\":\"macro\",\"name\":\"load\",\"args\":\"\",\"update\":1}");
  EXPECT_NE(live.out.find("\"name\":\"save\""), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("[quicksave] Quick saved"), std::string::npos) << live.out;
  EXPECT_EQ(qvtest::read_file(dir / "saves" / "BISQXT-09412QV.quick"), quick);
  EXPECT_FALSE(std::filesystem::exists(dir / "saves" / "BISQXT-09412QV.quick.bak"));

  std::filesystem::remove(dir / "saves" / "BISQXT-09412QV.quick");
  options.env.erase("QV_FUZZ");
  options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  options.env["QV_TRACE"] = (dir / "replay.trace").string();
  const qvtest::ProcessResult replay = qvtest::run_quenlor(args, options);
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.err.find("fuzz: the recording"), std::string::npos) << replay.err;
  EXPECT_EQ(fuzz_lines(replay.out, "macro"), macros);
  const qvtest::ProcessResult compared = qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.exit_code, 0) << compared.out;

  std::filesystem::remove_all(dir / "fuzz-input.log.saves");
  qvtest::write_file(dir / "saves" / "BISQXT-09412QV.quick", quick);
  options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  const qvtest::ProcessResult older = qvtest::run_quenlor(args, options);
  EXPECT_EQ(older.exit_code, 0) << older.err;
  EXPECT_NE(older.err.find("[QV1] fuzz: the recording " + (dir / "fuzz-input.log").string() +
                           " keeps no saves beside it (" + (dir / "fuzz-input.log.saves").string() +
                           "); the replay starts from the saves in " + (dir / "saves").string() + "\n"),
            std::string::npos)
      << older.err;
}

// A recording cut short, as a crashed or killed run leaves it, replayed with status 0 and no word of
// the cut, and a line cut in the middle was read as another. The replay says so at its start, leaves
// the cut line out, and, since it plays past the inputs to a normal end, ends with a problem.
TEST(FuzzRun, ACutRecordingReplaysWithWordOfTheCutAndFails) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::ProcessOptions options = fuzz_options(dir);
  options.env["QV_FUZZ"] = "5";
  options.env["QV_FUZZ_TICKS"] = "1800";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  std::vector<std::string> lines;
  std::istringstream recording(qvtest::read_file(dir / "fuzz-input.log"));
  for (std::string line; std::getline(recording, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 20u);
  std::string half;
  for (std::size_t i = 0; i < lines.size() / 2; ++i) half += lines[i] + "\n";
  const std::string next = lines[lines.size() / 2];
  struct Case {
    const char* what;
    std::string text, note;
  };
  const Case cases[] = {
      {"between lines", half, ""},
      {"inside a line", half + next.substr(0, next.size() - 2), next.substr(0, next.size() - 2)},
  };
  options.env.erase("QV_FUZZ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path cut = dir / "cut.log";
    qvtest::write_file(cut, c.text);
    std::filesystem::remove_all(cut.string() + ".saves");
    std::filesystem::copy(dir / "fuzz-input.log.saves", cut.string() + ".saves");
    std::filesystem::copy_file(dir / "fuzz-input.log.settings.json", cut.string() + ".settings.json",
                               std::filesystem::copy_options::overwrite_existing);
    options.env["QV_FUZZ_REPLAY"] = cut.string();
    const qvtest::ProcessResult replay = qvtest::run_quenlor(args_for(dir), options);
    EXPECT_EQ(replay.exit_code, 3) << replay.err;
    const std::string said = "[QV1] fuzz: the recording " + cut.string();
    EXPECT_NE(replay.err.find(said + " has no end line: its run did not end normally;"), std::string::npos)
        << replay.err;
    EXPECT_EQ(replay.err.find(said + " ends in a line cut short") != std::string::npos, !c.note.empty())
        << replay.err;
    if (!c.note.empty()) {
      EXPECT_NE(replay.err.find("which the replay leaves out: " + c.note + "\n"), std::string::npos) << replay.err;
    }
    const std::vector<std::string> violations = fuzz_lines(replay.out, "violation");
    ASSERT_EQ(violations.size(), 1u) << replay.out;
    EXPECT_NE(violations[0].find("\"kind\":\"recording-incomplete\""), std::string::npos) << violations[0];
    EXPECT_NE(replay.out.find("{\"event\":\"end\",\"code\":3,"), std::string::npos) << replay.out;
  }
}

// The game's ending never returns: a run that completes the game ends there as finished instead of
// waiting out its ticks as a stall, and its replay ends at the same update.
TEST(FuzzRun, ARunThatCompletesTheGameEndsThere) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  // From the 100th update every cell is a warp cell that completes the game.
  qvtest::write_mod(dir / "user" / "Quenlor" / "Quenlor1" / "mods", "finisher",
                    "local updates = 0\n"
                    "function on_between_updates()\n"
                    "  updates = updates + 1\n"
                    "  if updates ~= 100 then return end\n"
                    "  qv.hook.replace.player_current_map_attribute(function() return 0x40 end)\n"
                    "  qv.hook.replace.player_warp_trigger_update(function() return true end)\n"
                    "end\n",
                    R"({"default_enabled": true})");
  qvtest::ProcessOptions options = fuzz_options(dir);
  options.env["QV_FUZZ"] = "3";
  options.env["QV_FUZZ_TICKS"] = "30000";
  options.env["QV_FUZZ_MACROS"] = "0";
  const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(live.exit_code, 0) << live.err;
  EXPECT_EQ(fuzz_lines(live.out, "violation"), std::vector<std::string>{});
  std::vector<std::string> completed;
  for (const std::string& note : fuzz_lines(live.out, "note")) {
    if (note.find("\"completed\"") != std::string::npos) completed.push_back(note);
  }
  ASSERT_EQ(completed.size(), 1u) << live.out;
  EXPECT_NE(completed[0].find("\"what\":\"completed\",\"update\":10"), std::string::npos) << completed[0];
  const std::vector<std::string> end = fuzz_lines(live.out, "end");
  ASSERT_EQ(end.size(), 1u) << live.out;
  EXPECT_NE(end[0].find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << end[0];

  options.env.erase("QV_FUZZ");
  options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  const qvtest::ProcessResult replay = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(fuzz_lines(replay.out, "end"), end);
}
// A quit signal ended a live run with status 0, with no end event, and left the run's copy of the
// saves behind in the temporary folder. The run ends as incomplete, says so in its end event and
// its recording, and takes its copy away; its replay ends where it was stopped, with its status.
TEST(FuzzRun, AQuitSignalEndsTheRunAsIncompleteAndTakesItsSavesAway) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  std::filesystem::create_directories(dir / "tmp");
  const auto copies = [&] { return names_in(dir / "tmp"); };
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    qvtest::ProcessOptions options = unending_run(dir, "5");
    options.env["QV_FUZZ_STATUS"] = "600";
    options.env["TMPDIR"] = (dir / "tmp").string();
    qvtest::Child child(QUENLOR_PROGRAM, args_for(dir), options);
    ASSERT_TRUE(child.wait_for_output("[QV1-FUZZ] {\"event\":\"status\"", std::chrono::minutes(2))) << child.err_now();
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(copies()[0].rfind("quenlor-fuzz-saves-", 0), 0u) << copies()[0];
    child.signal(signal);
    const qvtest::ProcessResult live = child.finish(std::chrono::minutes(1));
    EXPECT_EQ(live.exit_code, 5) << live.err;
    EXPECT_EQ(copies(), std::vector<std::string>{});
    ASSERT_NE(ended_as(live, dir, 5, "interrupted: a quit signal"), "");
    replayed_alike(dir, options, live, 5);
    EXPECT_EQ(copies(), std::vector<std::string>{});
  }
}

// A quit signal ended the run where the game next looked at its events, inside a world update: the
// end event told the player's state from the middle of an update, and its replay, which ends
// between updates, told another. The run ends at its next step between world updates, where its
// replay ends too. The signal comes from the program itself, at a look at the events inside an
// update.
TEST(FuzzRun, AnInterruptedRunEndsBetweenUpdatesWhereItsReplayEnds) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  for (const char* update : {"150", "400", "777"}) {
    SCOPED_TRACE(update);
    qvtest::ProcessOptions options = unending_run(dir, "7");
    options.env["QV_FUZZ_AREA"] = "2";
    options.env["QV_TEST_FUZZ_SIGNAL"] = update;
    options.env["QV_TRACE"] = (dir / "live.trace").string();
    const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
    ASSERT_EQ(live.exit_code, 5) << live.err;
    ASSERT_NE(ended_as(live, dir, 5, "interrupted: a quit signal"), "");
    ASSERT_NE(end_state(live.out), "") << live.out;

    options.env["QV_TRACE"] = (dir / "replay.trace").string();
    replayed_alike(dir, options, live, 5);
    const qvtest::ProcessResult compared =
        qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
    EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
  }
}

// A quit signal that came as the program ended after its run, the end event printed, ended the
// program by the signal and left the run's copy of the saves in the temporary folder. The program
// ends with the status its run ended with, which the end event and the recording already give, and
// takes the copy away. The signal comes from the program itself, after it has shut the game down.
TEST(FuzzRun, AQuitSignalAsTheRunEndsKeepsItsStatusAndTakesItsSavesAway) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  std::filesystem::create_directories(dir / "tmp");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    int code;
  };
  const Case cases[] = {
      {"played to its end", {{"QV_FUZZ_TICKS", "1200"}, {"QV_TEST_FUZZ_SIGNAL", "end"}}, 0},
      {"stopped on a problem",
       {{"QV_FUZZ_STOP", "1"}, {"QV_TEST_FUZZ_BREAK", "200"}, {"QV_TEST_FUZZ_SIGNAL", "end"}},
       3},
      {"interrupted, and signalled again", {{"QV_TEST_FUZZ_SIGNAL", "200,end"}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::ProcessOptions options = unending_run(dir, "5");
    options.env["TMPDIR"] = (dir / "tmp").string();
    for (const auto& [name, value] : c.env) options.env[name] = value;
    const qvtest::ProcessResult run = qvtest::run_quenlor(args_for(dir), options);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_EQ(names_in(dir / "tmp"), std::vector<std::string>{});
    const std::string updates = end_updates(run.out);
    ASSERT_NE(updates, "") << run.out;
    EXPECT_NE(run.out.find("{\"event\":\"end\",\"code\":" + std::to_string(c.code) + ","),
              std::string::npos)
        << run.out;
    EXPECT_EQ(qvtest::recorded_end(dir / "fuzz-input.log"), "e " + updates + " " + std::to_string(c.code));
  }
}

// The agent shell's quit ended a run with 0 but wrote neither its end event nor its recording's end
// line, so its replay took the recording for one cut short and ended with 3. The run ends with 0 at
// its next step between world updates, with both, and its replay ends where it ended, with 0.
TEST(FuzzRun, TheAgentShellsQuitEndsTheRunAndItsReplayAlike) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  std::filesystem::create_directories(dir / "tmp");
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = unending_run(dir, "5");
  options.env["QV_FUZZ_STATUS"] = "600";
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_TRACE"] = (dir / "live.trace").string();
  options.env["TMPDIR"] = (dir / "tmp").string();
  qvtest::Child child(QUENLOR_PROGRAM, args_for(dir), options);
  ASSERT_TRUE(child.wait_for_output("[QV1-FUZZ] {\"event\":\"status\"", std::chrono::minutes(2)))
      << child.err_now();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult live = child.finish(std::chrono::minutes(1));
  ASSERT_EQ(live.exit_code, 0) << live.err;
  EXPECT_EQ(names_in(dir / "tmp"), std::vector<std::string>{});
  ASSERT_NE(ended_as(live, dir, 0, "quit: the agent shell", " stopped"), "");

  options.env["QV_TRACE"] = (dir / "replay.trace").string();
  const qvtest::ProcessResult replay = replayed_alike(dir, options, live, 0);
  EXPECT_EQ(fuzz_lines(replay.out, "violation"), std::vector<std::string>{});
  const qvtest::ProcessResult compared =
      qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}

// A run stopped on a stall, found at a look at the events while the game held without world
// updates, was replayed as replay-missed: the replay ended with the run's last world update, before
// the look where the run found the stall. It plays on to that look and meets the stall there, with or
// without QV_FUZZ_STOP. The game holds from update 150 by a test switch.
TEST(FuzzRun, ARunStoppedOnAStallReplaysToTheStall) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::ProcessOptions options = unending_run(dir, "5");
  options.env["QV_FUZZ_STOP"] = "1";
  options.env["QV_TEST_FUZZ_HOLD"] = "150";
  options.env["QV_TRACE"] = (dir / "live.trace").string();
  const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(live.exit_code, 3) << live.err;
  const std::vector<std::string> violations = fuzz_lines(live.out, "violation");
  ASSERT_EQ(violations.size(), 1u) << live.out;
  EXPECT_EQ(violations[0].rfind("[QV1-FUZZ] {\"event\":\"violation\",\"kind\":\"stall\",\"update\":150,", 0), 0u)
      << violations[0];
  EXPECT_EQ(qvtest::recorded_end(dir / "fuzz-input.log"), "e 150 3");

  options.env["QV_TRACE"] = (dir / "replay.trace").string();
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "with QV_FUZZ_STOP" : "without QV_FUZZ_STOP");
    if (!stop) options.env.erase("QV_FUZZ_STOP");
    const qvtest::ProcessResult replay = replayed_alike(dir, options, live, 3);
    EXPECT_EQ(fuzz_lines(replay.out, "violation"), violations);
  }
  const qvtest::ProcessResult compared = qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}

// The agent shell's quit during a replay ended it with 3 and a replay-short problem, a replay that
// failed to repeat its run, though the player had stopped it. It ends with 0 and the quit note, as a
// run quit so does, and reports nothing. The recorded run was interrupted after 10000 updates, far
// past the replay's first status event, where it is quit.
TEST(FuzzRun, TheAgentShellsQuitStopsAReplayWithStatusZero) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::ProcessOptions options = unending_run(dir, "5");
  options.env["QV_TEST_FUZZ_SIGNAL"] = "10000";
  const qvtest::ProcessResult live = qvtest::run_quenlor(args_for(dir), options);
  ASSERT_EQ(live.exit_code, 5) << live.err;

  const int port = qvtest::free_loopback_port();
  options.env.erase("QV_FUZZ");
  options.env.erase("QV_TEST_FUZZ_SIGNAL");
  options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  options.env["QV_FUZZ_STATUS"] = "600";
  options.env["QV_SHELL"] = std::to_string(port);
  qvtest::Child child(QUENLOR_PROGRAM, args_for(dir), options);
  ASSERT_TRUE(child.wait_for_output("[QV1-FUZZ] {\"event\":\"status\"", std::chrono::minutes(2))) << child.err_now();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult replay = child.finish(std::chrono::minutes(1));
  EXPECT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(fuzz_lines(replay.out, "violation"), std::vector<std::string>{});
  const std::vector<std::string> end = fuzz_lines(replay.out, "end");
  ASSERT_EQ(end.size(), 1u) << replay.out;
  EXPECT_NE(end[0].find("{\"event\":\"end\",\"code\":0,"), std::string::npos) << end[0];
  EXPECT_NE(end[0].find("\"notes\":{\"quit: the agent shell\":1}"), std::string::npos) << end[0];
  EXPECT_LT(std::stoi(end_updates(replay.out)), 10000) << end[0];
}
}  // namespace
