// tests/e2e/floor_life_test.cpp: the real program, headless on the synthetic world, picks up a key,
// unlocks a gate with it, leaves the floor and on coming back finds the floor as it was left: the key
// is gone from its place and the gate opens without it.
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/game/map/map_script.h"
#include "tests/support/agent_client.h"
#include "tests/support/player_view.h"
#include "tests/support/process.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
using namespace std::chrono_literals;

constexpr int KEY = QV_ITEM_KEY_OF_THE_DEAD;
constexpr int KEY_SLOT = 0, GATE_SLOT = 1;
// The new game starts at (31000, 4000) facing +z, in column 15. The key lies just ahead of the start;
// the gate stands across the column at rows 8 and 9.
constexpr int GATE_CELL_X = 15, GATE_CELL_Z = 8;
constexpr int GATE_FAR_EDGE = (GATE_CELL_Z + 2) * 2000;

// One short press of a button, let go again before this returns (the hold runs on the game clock).
void tap(qvtest::AgentClient& client, const std::string& button) {
  const long long before = qvtest::player_view(client).clock_ms;
  client.command("press " + button + " 100");
  qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.clock_ms > before + 400; });
}

// Lifts the gate ahead with a tap and walks on until the player stands still again. The gate shuts
// by itself a few seconds of game time after it lifts, and in turbo the game clock can pass that
// between two looks of a busy test, so a gate found shut again is lifted again, a few times at most.
qvtest::PlayerView lift_and_walk_through_gate(qvtest::AgentClient& client) {
  qvtest::PlayerView at;
  for (int tries = 0; tries < 4; ++tries) {
    tap(client, "confirm");
    at = hold_until_still(client, "up", 25, 20ms);
    if (at.z > GATE_FAR_EDGE + 500) break;
  }
  return at;
}

int object_id(qvtest::AgentClient& client, int slot) {
  static const std::regex id(R"re("id":(\d+))re");
  const std::string reply = client.command("object " + std::to_string(slot));
  std::smatch m;
  return std::regex_search(reply, m, id) ? std::stoi(m[1]) : -1;
}

// Floor 1: a key of the dead to pick up ahead of the start and a gate locked by that key.
void write_floor(const std::filesystem::path& tree) {
  qvtest::ObjectPlacement key{static_cast<std::uint8_t>(KEY), 15, 2};
  key.local_z = 1500;
  qvtest::ObjectPlacement gate{qvtest::WORLD_LIFT_DOOR_ID, GATE_CELL_X, GATE_CELL_Z, 0};
  gate.link.link_id = static_cast<std::uint8_t>(KEY);
  std::vector<qvtest::Chunk> floor = qvtest::world_mixa_chunks();
  floor[2].payload = qvtest::object_placements_chunk({key, gate});
  qvtest::write_file(tree / "QV/B1/MIXA.DAT", qvtest::floor_sound_bank_chunk() + qvtest::make_chunked_file(floor));

  // The key is a pickup, in reach from the wall behind the start; a first level with hit points.
  std::vector<QvMapObjectDefinition> definitions = qvtest::world_object_definitions();
  definitions[KEY] = {QV_MAP_OBJECT_OP_ITEM_PICKUP, 0, 0, 2000, {0, 0}};
  std::vector<qvtest::Chunk> common = qvtest::world_com_dat_chunks();
  common[5].payload = qvtest::object_definitions_chunk(definitions);
  common[6].payload.replace(0, 4, qvtest::le16(100) + qvtest::le16(10));
  qvtest::write_file(tree / "QV/COM/COM.DAT", qvtest::make_chunked_file(common));
}

TEST(FloorLife, KeyUnlocksAGateAndTheFloorIsFoundAsItWasLeft) {
  qvtest::TempDir dir;
  const auto tree = dir / "tree";
  qvtest::make_world_tree(tree, qvtest::TreeLanguage::English, 3);
  write_floor(tree);
  const int port = qvtest::free_loopback_port();
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_SHELL"] = std::to_string(port);
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_TRACE", "QV_TEST_INPUT", "QV_TEST_GIVE"});
  qvtest::Child child(QUENLOR_PROGRAM, {"--headless", "--turbo", "--skip-intro", "--data", tree.string()}, options);
  qvtest::AgentClient client;
  ASSERT_TRUE(client.connect(port, 30s)) << child.err_now();
  const qvtest::PlayerView start = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
  ASSERT_EQ(start.area, 1) << client.command("state") << "\n" << child.err();
  ASSERT_EQ(object_id(client, KEY_SLOT), KEY);
  ASSERT_EQ(object_id(client, GATE_SLOT), qvtest::WORLD_LIFT_DOOR_ID);

  // Walking on, the locked gate stops the player; without the key, interacting leaves it shut.
  qvtest::PlayerView at = hold_until_still(client, "up", 25, 20ms);
  ASSERT_LT(at.z, GATE_CELL_Z * 2000) << at.x << "," << at.z;
  EXPECT_GT(at.z, GATE_CELL_Z * 2000 - 1500);
  tap(client, "confirm");
  at = hold_until_still(client, "up", 25, 20ms);
  EXPECT_LT(at.z, GATE_CELL_Z * 2000);

  // Back at the wall behind the start the key is in reach: the pickup asks, and confirming takes it.
  at = hold_until_still(client, "down", 25, 20ms);
  EXPECT_LT(at.z, start.z);
  client.command("press confirm 100");
  at = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.context == "menu"; });
  ASSERT_EQ(at.context, "menu") << child.err();
  const long long asked = at.clock_ms;  // the prompt waits for the first press to be let go
  qvtest::wait_for_view(client, [&](const qvtest::PlayerView& v) { return v.clock_ms > asked + 400; });
  tap(client, "confirm");
  at = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing(); });
  ASSERT_TRUE(at.playing()) << at.context;
  EXPECT_EQ(object_id(client, KEY_SLOT), 255);

  // At the gate the first press unlocks it with the key, the next lifts it, and the way is free.
  at = hold_until_still(client, "up", 25, 20ms);
  ASSERT_LT(at.z, GATE_CELL_Z * 2000);
  tap(client, "confirm");
  at = lift_and_walk_through_gate(client);
  EXPECT_GT(at.z, GATE_FAR_EDGE + 500) << at.x << "," << at.z;

  // The key is let go of, the floor is left and entered again.
  client.command("give " + std::to_string(KEY) + " -99");
  client.command("warp 2");
  EXPECT_EQ(qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing() && v.area == 2; }).area, 2);
  client.command("warp 1");
  EXPECT_EQ(qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing() && v.area == 1; }).area, 1);
  client.command("move 15 2");
  at = qvtest::wait_for_view(client, [](const qvtest::PlayerView& v) { return v.playing() && v.z == 5000 && v.x == 31000; });
  ASSERT_EQ(at.z, 5000) << at.x << "," << at.z;
  ASSERT_EQ(at.yaw, 0);

  // The key stays taken, and the gate, shut again, remembers being unlocked: it lifts without the key.
  EXPECT_EQ(object_id(client, KEY_SLOT), 255);
  EXPECT_EQ(object_id(client, GATE_SLOT), qvtest::WORLD_LIFT_DOOR_ID);
  at = hold_until_still(client, "up", 25, 20ms);
  ASSERT_LT(at.z, GATE_CELL_Z * 2000);
  at = lift_and_walk_through_gate(client);
  EXPECT_GT(at.z, GATE_FAR_EDGE + 500) << at.x << "," << at.z;

  EXPECT_EQ(client.command("quit"), R"({"ok":true,"cmd":"quit"})");
  const qvtest::ProcessResult result = child.finish(20s);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}
}  // namespace
