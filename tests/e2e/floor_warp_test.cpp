// tests/e2e/floor_warp_test.cpp: the real program, headless on the synthetic world, walks onto a warp
// cell and goes on playing on the other floor.
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

struct PlayerView {
  bool playing = false;  // in the game and in the gameplay context (no scripted scene runs)
  int area = 0;
  int x = 0, z = 0;
};

PlayerView view(qvtest::AgentClient& client) {
  static const std::regex fields(R"re("context":"(\w+)".*"area":(\d+).*"pos":\[(-?\d+),(-?\d+),(-?\d+)\])re");
  const std::string reply = client.command("state");
  std::smatch m;
  PlayerView v;
  if (std::regex_search(reply, m, fields)) {
    v.playing = m[1] == "gameplay";
    v.area = std::stoi(m[2]);
    v.x = std::stoi(m[3]);
    v.z = std::stoi(m[5]);
  }
  return v;
}

// Polls until the view satisfies `done` or the deadline passes; the last view.
template <class Done>
PlayerView wait_for(qvtest::AgentClient& client, Done done) {
  PlayerView now = view(client);
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  while (!done(now) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    now = view(client);
  }
  return now;
}

// Holds the buttons until the player has stood still in play for a second; the last view.
PlayerView hold_until_still(qvtest::AgentClient& client, const std::string& buttons) {
  client.command("press " + buttons + " 600000");
  PlayerView last = view(client);
  int still = 0;
  const PlayerView end = wait_for(client, [&](const PlayerView& now) {
    still = now.playing && now.x == last.x && now.z == last.z ? still + 1 : 0;
    last = now;
    return still >= 20;
  });
  client.command("release");
  return end;
}

TEST(FloorWarp, WalkingOntoAWarpCellLoadsTheOtherFloor) {
  qvtest::TempDir dir;
  const auto tree = dir / "tree";
  qvtest::make_world_tree(tree, qvtest::TreeLanguage::English, 4);
  const std::string corridor = qvtest::world_mixa_dat(qvtest::world_warp_corridor_grids());
  qvtest::write_file(tree / "QV/B1/MIXA.DAT", corridor);
  qvtest::write_file(tree / "QV/B3/MIXA.DAT", corridor);
  // A first level with hit points, so the agent's view counts the player as in the game.
  std::vector<qvtest::Chunk> common = qvtest::world_com_dat_chunks();
  common[6].payload.replace(0, 4, qvtest::le16(100) + qvtest::le16(10));
  qvtest::write_file(tree / "QV/COM/COM.DAT", qvtest::make_chunked_file(common));

  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()},
                 {"HOME", dir.path().string()},
                 {"QV_SHELL", std::to_string(port)},
                 {"QV_AGENT", "yes"}};
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_TRACE"};
  options.working_directory = dir.path().string();
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--skip-intro", "--data", tree.string()}, options);
  ASSERT_TRUE(child.wait_for_output("agent server: listening on 127.0.0.1:" + std::to_string(port), 30s))
      << child.err();
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port));
  ASSERT_EQ(wait_for(client, [](const PlayerView& v) { return v.playing; }).area, 1)
      << client.command("state") << "\n" << child.err();

  // Along the corridor to its far wall, whichever side strafing right leads to, then down to the warp cell.
  PlayerView at = hold_until_still(client, "strafe_right");
  if (at.x / 2000 != qvtest::WORLD_WARP_X) at = hold_until_still(client, "strafe_left");
  ASSERT_EQ(at.x / 2000, qvtest::WORLD_WARP_X) << at.x << "," << at.z;
  // Backing away from the start's facing leads down the corridor; a short step tells which press does.
  const PlayerView corner = at;
  client.command("press down 1000");
  const PlayerView stepped = wait_for(client, [&](const PlayerView& v) { return v.z != corner.z; });
  client.command(stepped.z > corner.z ? "press down 600000" : "press up 600000");
  at = wait_for(client, [](const PlayerView& v) { return v.area != 1; });
  client.command("release");
  EXPECT_EQ(at.area, 3);

  // The player arrived in the same cell of floor 3 and stays there: standing on the warp back does
  // not trigger it again.
  at = wait_for(client, [](const PlayerView& v) { return v.playing; });
  EXPECT_EQ(at.area, 3);
  EXPECT_EQ(at.x, qvtest::WORLD_WARP_X * 2000 + 1000);
  EXPECT_EQ(at.z, qvtest::WORLD_WARP_Z * 2000 + 1000);
  at = hold_until_still(client, stepped.z > corner.z ? "down" : "up");
  EXPECT_EQ(at.area, 3);
  EXPECT_EQ(at.z / 2000, qvtest::WORLD_WARP_Z);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
