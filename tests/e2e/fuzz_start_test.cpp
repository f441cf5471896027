// tests/e2e/fuzz_start_test.cpp: the real program, headless on the synthetic world: a fuzz run leaves
// the player's settings as they are, a run whose recording cannot be read or written or that cannot
// make its own save folder ends at once and leaves the player's files as they are, and a replay
// applies the run's first actions at the update the run took them, however early the world starts
// updating.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"
#include "tests/support/mod_folder.h"
#include "tests/support/process.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
std::filesystem::path settings_file(const std::filesystem::path& user) {
  return user / "Quenlor" / "Quenlor1" / "settings.json";
}

// The run rewrote the player's file with every key at its end, and whatever the fuzzer had pressed
// in the options with them. The file stays byte for byte; the one kept beside the recording is
// the same.
TEST(FuzzStart, ALiveRunLeavesThePlayersSettingsAsTheyAre) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::string text = R"({"overlay":{"setup_seen":2}})";
  qvtest::write_file(settings_file(dir / "user"), text);
  qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
  options.env["QV_FUZZ"] = "11";
  options.env["QV_FUZZ_TICKS"] = "1200";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  // The options of the game's menu are among what it presses.
  options.env["QV_FUZZ_WEIGHTS"] = "menu=400,menu-confirm=200,menu-right=200";
  const qvtest::ProcessResult run = qvtest::run_quenlor(qvtest::headless_world_args(dir / "tree"), options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(qvtest::read_file(settings_file(dir / "user")), text);
  EXPECT_EQ(qvtest::read_file(dir / "fuzz-input.log.settings.json"), text);
  EXPECT_FALSE(std::filesystem::exists(settings_file(dir / "user").string() + ".tmp"));
}

std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = qvtest::read_file(entry.path());
  }
  return files;
}

// Each of these printed its line and then played an ordinary game until it was killed (a recording
// that took no line played a whole run that could not be replayed); each rewrote the player's
// settings in full form as it ended. A pipe with no writer was waited on for ever, a
// recording cut in its head played a default run without inputs, and a run without a save folder of
// its own played and quick-saved on the player's saves.
TEST(FuzzStart, ARunThatCannotStartEndsAtOnceAndLeavesThePlayersFilesAsTheyAre) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const std::string settings = R"({"overlay":{"setup_seen":2}})";
  qvtest::write_file(settings_file(dir / "user"), settings);
  const std::vector<std::uint8_t> card = qvtest::card_image({{1, qvtest::valid_saved_game(300)}});
  qvtest::write_file(dir / "saves" / "BISQXT-09412QV.quick", std::string(card.begin(), card.end()));
  const std::map<std::string, std::string> saves = files_in(dir / "saves");
  std::vector<std::string> args = qvtest::headless_world_args(dir / "tree");
  args.insert(args.end(), {"--saves", (dir / "saves").string()});
  qvtest::write_file(dir / "empty.log", "");
  qvtest::write_file(dir / "cut-header.log", "# quenlor-fu");
  qvtest::write_file(dir / "cut-head.log", "# quenlor-fuzz 1\nseed 5\nnote QV_FUZZ_TICKS=1800\nnote QV_FUZZ_WEI");
  ASSERT_EQ(::mkfifo((dir / "pipe.log").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string line;
  };
  const auto unreadable = [&](const std::string& name, const std::string& why) {
    return "[QV1] fuzz: cannot read the recording " + (dir / name).string() + ": " + why + "\n";
  };
  const std::string cut = "it ends inside its head (header, seed and settings lines): it was cut short";
  const Case cases[] = {
      {"a missing recording", {{"QV_FUZZ_REPLAY", (dir / "nonexistent.log").string()}},
       unreadable("nonexistent.log", "No such file or directory")},
      {"an empty recording", {{"QV_FUZZ_REPLAY", (dir / "empty.log").string()}},
       unreadable("empty.log", "it is not a fuzz recording (it has no \"# quenlor-fuzz 1\" line)")},
      {"a recording cut in its header line", {{"QV_FUZZ_REPLAY", (dir / "cut-header.log").string()}},
       unreadable("cut-header.log", cut)},
      {"a recording cut in its settings", {{"QV_FUZZ_REPLAY", (dir / "cut-head.log").string()}},
       unreadable("cut-head.log", cut)},
      {"a pipe", {{"QV_FUZZ_REPLAY", (dir / "pipe.log").string()}}, unreadable("pipe.log", "it is not a regular file")},
      {"a recording that cannot be made", {{"QV_FUZZ", "5"}, {"QV_FUZZ_OUT", "/proc/nope/x.log"}},
       "[QV1] fuzz: cannot write /proc/nope/x.log: No such file or directory\n"},
      {"a recording that takes no line", {{"QV_FUZZ", "5"}, {"QV_FUZZ_OUT", "/dev/full"}},
       "[QV1] fuzz: cannot write /dev/full\n"},
      {"no temporary folder for the run's saves",
       {{"QV_FUZZ", "5"}, {"TMPDIR", "/nonexistent"}, {"QV_FUZZ_TICKS", "1800"}, {"QV_FUZZ_WEIGHTS", "save=5000"}},
       "[QV1] fuzz: cannot make a save folder for the run: no temporary folder (TMPDIR=/nonexistent: No such "
       "file or directory); it never plays on the player's saves\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::ProcessOptions options = qvtest::fuzz_options(dir);
    for (const auto& [name, value] : c.env) options.env[name] = value;
    options.env["QV_FUZZ_COVERAGE"] = "0";
    options.limit = std::chrono::minutes(2);
    const qvtest::ProcessResult run = qvtest::run_quenlor(args, options);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find(c.line + "[QV1] fuzz: the run cannot start; the program ends\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Starting Qerenvald"), std::string::npos) << run.out;
    EXPECT_EQ(qvtest::read_file(settings_file(dir / "user")), settings);
    EXPECT_EQ(files_in(dir / "saves"), saves);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "fuzz-input.log"));
}

// With the arrival shimmer skipped the world updates before the run's first poll: the run took its
// start actions there and recorded them at update 0, which the replay applied one update late, so
// the traces parted at update 2.
TEST(FuzzStart, AReplayAppliesTheStartActionsWhereTheRunTookThem) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English, 6);
  qvtest::write_mod(dir / "user" / "Quenlor" / "Quenlor1" / "mods", "no_shimmer",
                    "qv.hook.replace.player_warp_shimmer_at_player(function() end)\n",
                    R"({"default_enabled": true})");
  qvtest::ProcessOptions live = qvtest::fuzz_options(dir);
  live.env["QV_FUZZ"] = "95103";
  live.env["QV_FUZZ_TICKS"] = "6000";
  live.env["QV_FUZZ_AREA"] = "random";
  live.env["QV_FUZZ_KIT"] = "1";
  live.env["QV_FUZZ_CALL"] = "300";
  live.env["QV_FUZZ_COVERAGE"] = "0";
  live.env["QV_TRACE"] = (dir / "live.trace").string();
  const qvtest::ProcessResult run = qvtest::run_quenlor(qvtest::headless_world_args(dir / "tree"), live);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string recording = qvtest::read_file(dir / "fuzz-input.log");
  EXPECT_NE(recording.find("\nm 1 warp "), std::string::npos) << recording;
  EXPECT_NE(recording.find("\nm 1 kit\n"), std::string::npos) << recording;
  EXPECT_EQ(recording.find("\nm 0 "), std::string::npos) << recording;

  qvtest::ProcessOptions again = qvtest::fuzz_options(dir);
  again.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  again.env["QV_FUZZ_COVERAGE"] = "0";
  again.env["QV_TRACE"] = (dir / "replay.trace").string();
  const qvtest::ProcessResult replay = qvtest::run_quenlor(qvtest::headless_world_args(dir / "tree"), again);
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  const qvtest::ProcessResult compared = qvtest::compare_traces(dir, dir / "live.trace", dir / "replay.trace");
  EXPECT_EQ(compared.exit_code, 0) << compared.out;
  EXPECT_EQ(compared.out.rfind("{\"ok\":true,\"equal\":true,", 0), 0u) << compared.out;
}
}  // namespace
