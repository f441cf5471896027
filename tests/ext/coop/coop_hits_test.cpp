// tests/ext/coop/coop_hits_test.cpp: blows that cross players, applied inside the world update of the game
// they reach: the floor's runner takes a watcher's hit on its creature and, when the blow kills it,
// gains the experience and tells the room; a watcher takes a kill only from the runner; a hit for a
// slot whose creature changed, a hit reaching a game that does not run the floor and messages from
// outside the roster change nothing.
#include "port/ext/coop/coop_hits.h"

#include <gtest/gtest.h>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/coop_floor.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
constexpr std::uint64_t HOST = 0x1111, GUEST = 0x2222, HOST_PEER = 11, GUEST_PEER = 22;
constexpr std::uint8_t SLOT = 5, DEFINITION = 2;

class CoopHits : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::empty_open_floor(2);
    player_state.progress_state.level = 255;  // no level is gained, so the experience stays as added
    player_state.experience = 0;
    actor_state.definitions.entries[DEFINITION].experience_reward = 40;
    QvActor& a = actor_state.actors[SLOT];
    a.slot_state = QV_ACTOR_SLOT_DYNAMIC;
    a.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
    a.definition_id = DEFINITION;
    a.health = 300;
    a.cell_x = 4, a.cell_z = 6;
    a.tile_x = a.tile_z = 255;
  }
  void TearDown() override {
    coop_hits_stop();
    coop_floors_stop();
    map_runtime_state.world_state = {};
    qvtest::leave_open_floor();
  }
  static void play(std::uint64_t self, std::uint64_t host) {
    coop_floors_start(self, host);
    coop_floors_roster({{HOST, HOST_PEER, {"HOST", 0, 0, 0}}, {GUEST, GUEST_PEER, {"GUEST", 1, 0, 0}}});
    coop_floors_between_updates();
  }
  // A cutting blow: 1 with a multiplier of 1000 takes one point, 100 with 4096 kills.
  static CoopActorHit blow(std::uint16_t cutting, std::uint8_t definition = DEFINITION) {
    return {2, SLOT, definition, {0, cutting, 0, 0, 0, 0, std::uint16_t(cutting == 1 ? 1000 : 4096)},
            true};
  }
};

TEST_F(CoopHits, TheRunnerTakesAWatchersBlowAndAKillGivesItsExperience) {
  play(HOST, HOST);
  ASSERT_EQ(coop_floors_part(), "running");
  coop_hits_receive(GUEST, blow(1));
  coop_hits_world_update();
  const std::uint16_t hurt = actor_state.actors[SLOT].health;
  EXPECT_EQ(hurt, 299);
  EXPECT_EQ(player_state.experience, 0);

  // A blow for the slot under another definition, or from outside the roster, is dropped.
  coop_hits_receive(GUEST, blow(100, DEFINITION + 1));
  coop_hits_receive(0, blow(100));
  coop_hits_world_update();
  EXPECT_EQ(actor_state.actors[SLOT].health, hurt);

  coop_hits_receive(GUEST, blow(100));
  coop_hits_world_update();
  EXPECT_EQ(actor_state.actors[SLOT].health, 0);
  EXPECT_EQ(player_state.experience, 40);
}

TEST_F(CoopHits, AWatcherTakesKillsOnlyFromTheRunnerAndNoBlowsOnCreatures) {
  play(GUEST, 0);
  const std::vector<CoopFloorHeard> heard = {{HOST, 1}, {GUEST, 1}};  // the guest's first stay
  coop_floors_receive(HOST_PEER, CoopFloorOrders{{CoopFloorOwnership{2, HOST, 0, 1}}, heard});
  coop_floors_receive(HOST_PEER, CoopFloorOrders{{CoopShowFloor{2, HOST, GUEST, 2}}, heard});
  coop_floors_between_updates();
  ASSERT_EQ(coop_floors_runner(), 0u);  // waiting for the snapshot: no runner known yet

  coop_hits_receive(HOST, CoopKill{2, 25});
  coop_hits_world_update();
  EXPECT_EQ(player_state.experience, 0);

  // Once watching the host, its kills count, but no one else's, and blows on creatures wait for
  // the runner.
  coop_floors_receive(HOST_PEER, CoopFloorSnapshot{2, CoopSnapshotKind::Shown, {}, {}, 1, 2, {}, {}});
  coop_floors_between_updates();
  ASSERT_EQ(coop_floors_runner(), HOST);
  coop_hits_receive(HOST, CoopKill{2, 25});
  coop_hits_receive(GUEST, CoopKill{2, 25});
  coop_hits_receive(HOST, CoopKill{3, 25});
  coop_hits_receive(HOST, blow(100));
  coop_hits_world_update();
  EXPECT_EQ(player_state.experience, 25);
  EXPECT_EQ(actor_state.actors[SLOT].health, 300);
  EXPECT_EQ(coop_hits_json(), R"("swingsFelt":0,"hitsFelt":0)");
}
}  // namespace
