// tests/game/player_update_test.cpp: the walking axes' ramp, limit and release.
#include "src/game/player_update.h"

#include <gtest/gtest.h>


namespace {
// Holding a direction adds 45 a step up to 180 either way: -170 - 45 stops at -180. Letting go
// takes 22 a step towards 0, as from 180 to 158 and 136, and 10 goes straight to 0.
TEST(PlayerAxis, ForwardRampsToTheLimitAndReleasesByAnEighth) {
  std::int16_t v = 0;
  for (int expected : {45, 90, 135, 180, 180}) {
    v = player_axis_step(v, true, false, 45, 180, 22);
    EXPECT_EQ(v, expected);
  }
  for (int expected : {158, 136}) {
    v = player_axis_step(v, false, false, 45, 180, 22);
    EXPECT_EQ(v, expected);
  }
  v = player_axis_step(10, false, false, 45, 180, 22);
  EXPECT_EQ(v, 0);  // the release never crosses 0
  v = player_axis_step(-170, false, true, 45, 180, 22);
  EXPECT_EQ(v, -180);
  v = player_axis_step(-10, false, false, 3, 10, 2);
  EXPECT_EQ(v, -8);
}

}  // namespace
