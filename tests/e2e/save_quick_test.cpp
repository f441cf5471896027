// tests/e2e/save_quick_test.cpp: the real program quick-saves a walked player into the quick card
// in the save folder, and a second run quick-loads it back to the same place.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

struct QuickRun {
  std::string out;
  int x = 0, z = 0;
};

// Runs the program until it prints `line`, reads the player's position from the agent shell once
// play has gone on past `frames` frames, then quits it.
QuickRun run_until(const qvtest::TempDir& dir, const std::string& input, const std::string& quick,
                   const std::string& line, int frames) {
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.env["QV_TEST_INPUT"] = input;
  options.env["QV_TEST_QUICK"] = quick;
  options.unset.insert(options.unset.end(),
                       {"QV_AGENT", "QV_TRACE", "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT",
                        "QV_TEST_GIVE", "QV_TEST_TITLE_LOAD"});
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string(),
                       "--saves", (dir / "saves").string()},
                      options);
  QuickRun run;
  EXPECT_TRUE(
      child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  EXPECT_TRUE(child.wait_for_output(line, 30s)) << child.out() << child.err();
  qvtest::AgentClient client;
  EXPECT_TRUE(client.connect(port));
  const std::regex playing(
      R"re(.*"inGame":true.*"frames":(\d+).*"pos":\[(-?\d+),(-?\d+),(-?\d+)\].*)re");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::smatch state;
  std::string reply;
  for (;;) {
    reply = client.command("state");
    if (std::regex_match(reply, state, playing) && std::stoi(state[1]) > frames) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << reply << child.err();
      break;
    }
  }
  if (state.size() > 4) {
    run.x = std::stoi(state[2]);
    run.z = std::stoi(state[4]);
  }
  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  run.out = result.out;
  return run;
}

TEST(SaveQuick, AWalkedPlayerComesBackFromTheQuickCard) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  std::filesystem::create_directories(dir / "saves");

  // Walk, then quick save once standing still.
  const QuickRun saved = run_until(dir, "0:up:10", "s@40", "[quicksave] Quick saved", 60);
  const std::filesystem::path card = dir / "saves" / "BISQXT-09412QV.quick";
  ASSERT_TRUE(std::filesystem::exists(card));
  EXPECT_EQ(std::filesystem::file_size(card), 40960u);
  EXPECT_TRUE(std::filesystem::exists(dir / "saves" / "quicksave.qvs.map"));
  EXPECT_FALSE(std::filesystem::exists(dir / "saves" / "BISQXT-09412QV"));

  // A fresh game that does not walk, then a quick load.
  const QuickRun loaded = run_until(dir, "", "l@5", "[quicksave] Quick loaded", 10);
  EXPECT_EQ(loaded.x, saved.x) << loaded.out;
  EXPECT_EQ(loaded.z, saved.z) << loaded.out;
}
}  // namespace
