// tests/e2e/floor_warp_test.cpp: the real program, headless on the synthetic world, walks onto a warp
// cell and goes on playing on the other floor.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/agent_client.h"
#include "tests/support/player_view.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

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
  ASSERT_EQ(qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); }, 50ms).area, 1)
      << client.command("state") << "\n" << child.err();

  // Along the corridor to its far wall, whichever side strafing right leads to, then down to the warp cell.
  qvtest::PlayerView at = hold_until_still(client, "strafe_right", 20, 50ms);
  if (at.x / 2000 != qvtest::WORLD_WARP_X) at = hold_until_still(client, "strafe_left", 20, 50ms);
  ASSERT_EQ(at.x / 2000, qvtest::WORLD_WARP_X) << at.x << "," << at.z;
  // Backing away from the start's facing leads down the corridor; a short step tells which press does.
  const qvtest::PlayerView corner = at;
  // The press lasts a second: a player still where it was well after that faces the wall that way.
  client.command("press down 1000");
  const qvtest::PlayerView stepped =
      qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.z != corner.z; }, 50ms, 8s);
  client.command(stepped.z > corner.z ? "press down 600000" : "press up 600000");
  at = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.area != 1; }, 50ms);
  client.command("release");
  EXPECT_EQ(at.area, 3);

  // The player arrived in the same cell of floor 3 and stays there: standing on the warp back does
  // not trigger it again.
  at = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); }, 50ms);
  EXPECT_EQ(at.area, 3);
  EXPECT_EQ(at.x, qvtest::WORLD_WARP_X * 2000 + 1000);
  EXPECT_EQ(at.z, qvtest::WORLD_WARP_Z * 2000 + 1000);
  at = hold_until_still(client, stepped.z > corner.z ? "down" : "up", 20, 50ms);
  EXPECT_EQ(at.area, 3);
  EXPECT_EQ(at.z / 2000, qvtest::WORLD_WARP_Z);

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
