// tests/ext/online/online_players_test.cpp: the test switch that puts one other player on the floor reads
// "x,z,colour[,ground[,weapon]]" and refuses anything else, so no malformed value reaches the drawing.
#include "port/ext/online/online_players.h"

#include <gtest/gtest.h>

namespace {
TEST(OnlineTestRemotePlayer, ReadsThePositionColourGroundAndWeaponAndRefusesTheRest) {
  qv::OnlinePlayer p;
  ASSERT_TRUE(qv::ext::online_test_remote_player("15.5,4,1", p));
  EXPECT_FLOAT_EQ(p.x, 15.5f);
  EXPECT_FLOAT_EQ(p.z, 4.0f);
  EXPECT_EQ(p.colour, 1);
  EXPECT_EQ(p.ground, 0);
  EXPECT_EQ(p.name, "Guest");
  EXPECT_EQ(p.swing, -1);
  EXPECT_EQ(p.weapon, 255);  // none
  ASSERT_TRUE(qv::ext::online_test_remote_player("1,2,7,-300", p));
  EXPECT_EQ(p.ground, -300);
  EXPECT_EQ(p.colour, 7);
  ASSERT_TRUE(qv::ext::online_test_remote_player("1,2,7,0,3", p));
  EXPECT_EQ(p.weapon, 3);
  for (const char* bad : {"", "1,2", "1,2,8", "1,2,3,", "1,2,3x", "-1,2,3", "1,100,3", "nan,2,3", "1,2,3,4,5,6", "1,2,3,4,", "1,2,3,4,256"}) {
    EXPECT_FALSE(qv::ext::online_test_remote_player(bad, p)) << bad;
  }
}
}  // namespace
