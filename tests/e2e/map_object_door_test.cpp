// tests/e2e/map_object_door_test.cpp: on the synthetic world the real program keeps the player
// behind a closed door until the switch linked to it is turned, then lets the player through.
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

struct PlayState {
  long long clock_ms = -1;
  int x = 0, z = 0;
};

PlayState read_state(qvtest::AgentClient& client) {
  static const std::regex clock(R"("clockMs":(\d+))");
  static const std::regex position(R"("inGame":true.*"pos":\[(-?\d+),(-?\d+),(-?\d+)\])");
  const std::string reply = client.command("state");
  PlayState state;
  std::smatch m;
  if (!std::regex_search(reply, m, position)) return state;  // not in play yet
  state.x = std::stoi(m[1]);
  state.z = std::stoi(m[3]);
  if (std::regex_search(reply, m, clock)) state.clock_ms = std::stoll(m[1]);
  return state;
}

// Polls until the game clock reaches `clock_ms`; the last state seen.
PlayState state_at(qvtest::AgentClient& client, long long clock_ms) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  PlayState state = read_state(client);
  while (state.clock_ms < clock_ms && std::chrono::steady_clock::now() < deadline) state = read_state(client);
  return state;
}

// Holds the buttons for `hold_ms` of game time and returns the state once it has passed.
PlayState hold(qvtest::AgentClient& client, const std::string& buttons, int hold_ms) {
  const PlayState before = read_state(client);
  EXPECT_NE(client.command("press " + buttons + " " + std::to_string(hold_ms)).find("\"ok\":true"),
            std::string::npos);
  return state_at(client, before.clock_ms + hold_ms + 500);
}

TEST(MapObjectDoor, SwitchOpensTheDoorThatBlockedTheWay) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT"});
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()},
                      options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  const PlayState start = state_at(client, 0);
  ASSERT_GE(start.clock_ms, 0) << child.err();

  // The floor is entered facing +z: walking on, the closed door's edge stops the player before row 8.
  const PlayState blocked = hold(client, "up", 10000);
  EXPECT_GT(blocked.z, start.z + 6000);
  EXPECT_LT(blocked.z, (qvtest::WORLD_DOOR_CELL_Z + 1) * 2000);

  // Back at the start wall the switch is in reach; turning it opens the door, and the way is free.
  const PlayState back = hold(client, "down", 10000);
  EXPECT_LT(back.z, start.z + 500);
  // The door shuts again a few seconds of game time after it opens, so the switch is turned and the
  // walk begins in one press: what the game does between them never waits on the test.
  const PlayState through = hold(client, "confirm+up", 10000);
  EXPECT_GT(through.z, (qvtest::WORLD_DOOR_CELL_Z + 2) * 2000 + 500);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
