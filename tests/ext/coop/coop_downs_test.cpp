// tests/ext/coop/coop_downs_test.cpp: the down state of one game in a room: going down takes the player
// off its cell with no health; the party is down only when no one else stands (a player without a
// pose still stands); a landed blow keeps the player fighting for the fight limit; out of play
// nothing of it acts.
#include "port/ext/coop/coop_downs.h"

#include <gtest/gtest.h>

#include "port/ext/coop/coop_floor.h"
#include "port/ext/settings/settings_globals.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
constexpr std::uint64_t HOST = 0x1111, GUEST = 0x2222;

int occupancy(int x, int z) { return map_collision_flag_grid[z * QV_MAP_GRID_SIZE + x] & 31; }

class CoopDowns : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
    player_state.vitals = {100, 80, 50, 40};
    player_state.motion_state.map_cell = {6, 4};  // z, x
    collision_adjust_cell_occupancy(4, 6, +1);
  }
  void TearDown() override {
    coop_death_stop();
    coop_floors_stop();
    qvtest::leave_open_floor();
  }
};

TEST_F(CoopDowns, GoingDownLeavesTheCellAndThePartyIsDownOnlyWhenNoOneStands) {
  coop_death_went_down();
  EXPECT_FALSE(coop_death_down()) << "not in play";
  EXPECT_FALSE(coop_death_party_down({}));

  coop_death_start(GUEST);
  EXPECT_EQ(coop_death_json(), R"("down":false,"eyes":"","fighting":false)");
  coop_death_went_down();
  EXPECT_TRUE(coop_death_down());
  EXPECT_EQ(player_state.vitals.current_hp, 0);
  EXPECT_EQ(occupancy(4, 6), 0);
  coop_death_went_down();  // once down, nothing more happens
  EXPECT_EQ(occupancy(4, 6), 0);
  EXPECT_EQ(coop_death_json(), R"("down":true,"eyes":"","fighting":false)");
  EXPECT_TRUE(coop_death_party_down({})) << "nobody else in the room";

  // The host without a pose yet keeps the party standing; with no pose, no eyes are chosen.
  coop_floors_start(GUEST, 0);
  coop_floors_roster({{HOST, 11, {"HOST", 0, 0, 0}}, {GUEST, 22, {"GUEST", 1, 0, 0}}});
  EXPECT_FALSE(coop_death_party_down({}));
  coop_death_down_update(false);
  EXPECT_TRUE(coop_death_down());
  EXPECT_EQ(coop_death_eyes_peer(), 0u);
  coop_death_stop();
  EXPECT_FALSE(coop_death_down());
}

TEST_F(CoopDowns, ALandedBlowKeepsThePlayerFightingForTheFightLimit) {
  qv::world_update_vblanks = 4;  // 15 updates a second: the limit is 61 updates
  coop_death_start(GUEST);
  coop_death_fought();
  for (int update = 0; update < 60; ++update) coop_death_world_update();
  EXPECT_TRUE(coop_death_fighting());
  coop_death_world_update();
  EXPECT_FALSE(coop_death_fighting());
}
}  // namespace
