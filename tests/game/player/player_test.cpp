// tests/game/player/player_test.cpp: the player's walking, climbing, falling and reach on a small cell map.
#include "src/game/player/player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "port/ext/online/online.h"
#include "port/ext/online/online_players.h"

#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"

namespace {
// Each test starts on a flat open map and adds only the obstacle it needs. Cells are 2000 units
// wide, y grows downwards, and a floor height byte counts 100 units upwards.
class PlayerMove : public testing::Test {
 protected:
  void SetUp() override {
    player_core_reset_module_state();
    collision_reset_module_state();
    // Byte 1 makes each cell open floor; the heights, attributes and flags below are all 0.
    std::memset(map_collision_grid.bytes(), 1, sizeof map_collision_grid);
    std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
    std::memset(map_cell_attribute_grid.bytes(), 0, sizeof map_cell_attribute_grid);
    std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
    // 11000 is the centre of cell 5 (10000 to 11999) on both axes.
    place(11000, 11000);
  }
  // The grids are globals shared with the other tests of the program, so the open floor is taken
  // away again.
  void TearDown() override {
    std::memset(map_collision_grid.bytes(), 0, sizeof map_collision_grid);
    std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
  }
  // The flag is cleared after the sync, so that whatever the sync leaves there is gone too. The
  // index is row * 100 + column: 11000 / 2000 * 100 + 11000 / 2000 = 505.
  static void place(int x, int z) {
    player_state.camera_position = {x, 0, z, 0};
    player_sync_position_to_map();
    map_collision_flag_grid[z / 2000 * 100 + x / 2000] = 0;  // no occupancy test in these cases
  }
  // The row comes first and goes with z, the column goes with x.
  static void cell(int row, int column, std::uint8_t kind, std::uint8_t height = 0) {
    map_collision_grid[row * 100 + column] = static_cast<QvMapCellKind>(kind);
    map_floor_height_grid[row * 100 + column] = height;
  }
  // A reference to the live state, so each call after a move sees the new position.
  static const VECTOR& at() { return player_state.camera_position; }
};

TEST_F(PlayerMove, StepsAlongTheAngleAndKeepsTheCell) {
  player_move_horizontal(0, 500);  // angle 0 steps +z by the cosine
  EXPECT_EQ(at().vx, 11000);
  EXPECT_EQ(at().vz, 11500);
  // Angles count 4096 to the full turn, so 1024 is a quarter.
  player_move_horizontal(1024, 600);  // a quarter turn steps -x
  EXPECT_EQ(at().vx, 10400);
  // 10400 and 11500 both divide down to 5, so the player is still in the starting cell.
  EXPECT_EQ(player_state.motion_state.map_cell.x, 5);
  EXPECT_EQ(player_state.motion_state.map_cell.z, 5);
}

TEST_F(PlayerMove, AWallOnOneAxisStillLetsTheOtherMove) {
  cell(6, 5, QV_MAP_CELL_BLOCKED);  // the row ahead in z
  // An eighth of a turn splits 1500 into about 1060 on each axis. In z that would reach 12060,
  // inside the blocked row 6, so z stays while x moves on.
  player_move_horizontal(512, 1500);  // diagonal: -x and +z
  EXPECT_EQ(at().vz, 11000);
  EXPECT_LT(at().vx, 11000);
}

TEST_F(PlayerMove, AFloor699AboveIsClimbedAnd700Blocks) {
  struct Case {
    std::uint8_t height;
    // The z expected afterwards: 12500 when the step is taken, 11000 when the floor blocks it.
    // Height bytes go in hundreds, so 600 and 700 are the closest pair around the limit.
    int z;
  } cases[] = {{6, 12500}, {7, 11000}};  // 600 and 700 above the feet
  for (const Case& c : cases) {
    // Called by hand to put the player and the map back, since the first case moves on to the next
    // cell.
    SetUp();
    cell(6, 5, QV_MAP_CELL_FLOOR, c.height);
    player_move_horizontal(0, 1500);
    EXPECT_EQ(at().vz, c.z) << int(c.height);
  }
}

TEST_F(PlayerMove, StepUpRisesBy100ThenLessEachUpdate) {
  cell(5, 5, QV_MAP_CELL_FLOOR, 3);  // the floor is now 300 above the feet
  // The rise starts at 100 and shrinks by 5 each update: 100, 95, 90. The next would be 85, but
  // only 15 are left, so it stops at the floor.
  const int expected[] = {-100, -195, -285, -300};
  for (int foot : expected) {
    player_update_vertical_motion();
    EXPECT_EQ(player_state.foot_height, foot);
  }
  EXPECT_EQ(player_state.vertical_state, QV_PLAYER_VERTICAL_GROUNDED);
  // The camera rides 1500 above the feet, which is a smaller y.
  EXPECT_EQ(at().vy, -300 - 1500);
}

TEST_F(PlayerMove, AFallGainsFortyAStepAndLandsPastTheFloor) {
  player_state.foot_height = -500;  // the floor lies 500 below
  // The first update only begins the fall. The speed then grows by 40 each time: 40, 80, 120, 160,
  // 200 leads from -500 to 100. Another 240 would pass the floor by more than 100, so the feet are
  // put on it at 0.
  const int expected[] = {-500, -460, -380, -260, -100, 100, 0};  // 100 past is not yet past
  for (int foot : expected) {
    player_update_vertical_motion();
    EXPECT_EQ(player_state.foot_height, foot);
  }
  EXPECT_EQ(player_state.vertical_state, QV_PLAYER_VERTICAL_GROUNDED);
}

TEST_F(PlayerMove, DeadlyDropsAndPits) {
  struct Case {
    // The floor is at 0, so -3001 is a drop of 3001 units, one more than can be survived.
    int foot;
    std::uint8_t attribute;
    std::uint8_t boots;
    bool dies;
    // True when the player counts as standing after the update, whether held up by the boots or by
    // a floor.
    bool hovers;
  } cases[] = {
      {-3000, 0, QV_OBJECT_NONE, false, false},
      {-3001, 0, QV_OBJECT_NONE, true, false},
      {-3001, QV_MAP_ATTRIBUTE_BOTTOMLESS_PIT, QV_ITEM_FEATHER_BOOTS, false, true},
      {-3001, 0, QV_ITEM_FEATHER_BOOTS, true, false},
      {0, QV_MAP_ATTRIBUTE_52, QV_OBJECT_NONE, true, true},  // on its floor: no motion
  };
  // One update decides each case: a deadly drop kills as the fall begins, not at the landing. The
  // boots save the player only over a bottomless pit and do not soften an ordinary deep drop.
  for (const Case& c : cases) {
    SetUp();
    // This is the cell the player stands in, row 5 and column 5.
    map_cell_attribute_grid[5 * 100 + 5] = static_cast<QvMapAttribute>(c.attribute);
    player_state.foot_height = c.foot;
    player_state.equipped_leg_armor_id = static_cast<QvObjectId>(c.boots);
    player_update_vertical_motion();
    EXPECT_EQ(player_state.update_state == QV_PLAYER_UPDATE_DYING, c.dies) << c.foot << " " << int(c.attribute);
    EXPECT_EQ(player_state.vertical_state == QV_PLAYER_VERTICAL_GROUNDED, c.hovers) << c.foot << " " << int(c.attribute);
  }
}

TEST_F(PlayerMove, ReachIsASquareThenALengthWithAVerticalBand) {
  // The result is -1 when out of reach, so it cannot be mistaken for a distance of 0. With a
  // height of 0 the y is not tested, and even 65535 passes.
  EXPECT_NE(player_distance_to_point(11000 + 400, 65535, 11000, 400, 0), -1);  // the square is inclusive
  EXPECT_EQ(player_distance_to_point(11000 + 401, 65535, 11000, 400, 0), -1);
  // 300 on both axes fits the square of 400, but the length is about 424.
  EXPECT_EQ(player_distance_to_point(11300, 65535, 11300, 400, 0), -1);  // inside the square, past the length
  // height 1000: the point's y may lie within 500 + 850 of the feet plus 500
  EXPECT_NE(player_distance_to_point(11000, 500 - 850 + 1350, 11000, 400, 1000), -1);
  // The last y within the band is 500 - 850 + 1350 = 1000, and 1001 is outside.
  EXPECT_EQ(player_distance_to_point(11000, 500 - 850 + 1351, 11000, 400, 1000), -1);
}

TEST_F(PlayerMove, SyncTakesAPositionFromOutsideOntoTheMap) {
  // 250000 / 2000 would be column 125. The cell is used to index grids of 100 by 100, so it has to
  // be held to 0 to 99.
  player_state.camera_position = {250000, 0, -5, 0};
  player_sync_position_to_map();
  EXPECT_EQ(player_state.motion_state.map_cell.x, 99);
  EXPECT_EQ(player_state.motion_state.map_cell.z, 0);
}
}  // namespace

namespace {
// Room positions count in cells, so they are multiplied by 2000. The map runs from 0, which is
// included, to 100, which is not.
TEST(OtherPlayers, RoomPositionsBecomeWorldUnitsAndThoseOffTheMapAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto at = [](std::int32_t peer, float x, float z, std::int32_t ground) {
    qv::OnlinePlayer player;
    player.peer = peer;
    player.x = x;
    player.z = z;
    player.ground = ground;
    return player;
  };
  // NaN needs a test for being inside the map: a test for being outside, such as x < 0 or x >=
  // 100, is false for it and would let it through.
  const qv::OnlinePlayer room[] = {at(7, 99.9995f, 10.5f, -300), at(8, 100.0f, 10.0f, 0), at(9, 5.0f, -1.0f, 0),
                                   at(10, nan, 1.0f, 0), at(11, 0.0f, 0.0f, 0)};
  QvOtherPlayer out[3] = {};
  // Those kept are packed to the front in room order, so peer 11, fifth in the room, lands in slot
  // 1.
  ASSERT_EQ(player_others_from_room(room, 5, out, 3), 2);
  EXPECT_EQ(out[0].id, 7u);
  EXPECT_GE(out[0].camera_position.vx, 199998);  // 99.9995 as a float lies just below it
  EXPECT_LE(out[0].camera_position.vx, 199999);
  // The camera height is derived from the ground: -300 - 1500.
  EXPECT_EQ(out[0].camera_position.vy, -1800);
  EXPECT_EQ(out[0].camera_position.vz, 21000);
  EXPECT_EQ(out[0].foot_height, -300);
  EXPECT_EQ(out[1].id, 11u);
  // Two players qualify, but the output has room for one, and the count returned is what was
  // written.
  EXPECT_EQ(player_others_from_room(room, 5, out, 1), 1);
}
}  // namespace
