// tests/e2e/player_walk_test.cpp: the real program, headless on the synthetic world, walks the new
// game's player by scripted input; the agent shell reads where the player came to rest.
#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

// The new game's start and the forward ramp: held for 10 updates the speed goes 45, 90, 135 and then
// 180, and once released it slows by 22 an update: 158, 136, 114, 92, 70, 48, 26, 4. Each step is
// speed squared over the game's integer square root of it, which falls one short from 44 on:
// 46, 91, 136, 181 x 7 (1540), then 159, 137, 115, 93, 71, 48, 26, 4 (653).
constexpr int START_X = 31000, START_Z = 4000;
constexpr int WALKED = 1540 + 653;

TEST(PlayerWalk, ScriptedForwardMovesTheNewGamesPlayerAnExactDistance) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_SHELL", std::to_string(port)},
                 {"QV_TEST_INPUT", "0:up:10"}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_AGENT", "QV_TRACE", "QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT",
                   "QV_TEST_GIVE"};
  options.working_directory = dir.path().string();
  qvtest::Child child(QUENLOR_PROGRAM,
                      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  ASSERT_TRUE(child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));

  // The arrival shimmer plays first; the walk ends within 18 updates of play, and the player then
  // stands still while frames go on.
  const std::regex playing(
      R"re(.*"context":"gameplay","inGame":true.*"frames":(\d+).*"pos":\[(-?\d+),(-?\d+),(-?\d+)\].*)re");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::smatch state;
  std::string reply;
  for (;;) {
    reply = client.command("state");
    if (std::regex_match(reply, state, playing) && std::stoull(state[1]) > 120) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << reply << child.err();
  }
  EXPECT_EQ(std::stoi(state[2]), START_X) << reply;
  EXPECT_EQ(std::stoi(state[4]), START_Z + WALKED) << reply;

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
