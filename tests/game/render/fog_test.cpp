// tests/game/render/fog_test.cpp: the fog's near distance and its fade.
#include "src/game/render/fog.h"

#include <climits>

#include <gtest/gtest.h>

TEST(Fog, NearDistanceGoesToBothPlaces) {
  QvRenderState state{};
  fog_set_near(&state, 9000);
  EXPECT_EQ(state.fog_near_distance, 9000);
  EXPECT_EQ(state.projection.fog_near, 9000);
  fog_interpolate_near(&state, 8000, 12000, 1024);
  EXPECT_EQ(state.fog_near_distance, 9000);
  EXPECT_EQ(state.projection.fog_near, 9000);
  fog_interpolate_near(&state, 12000, 8000, 4096);
  EXPECT_EQ(state.fog_near_distance, 8000);
  // The product wraps like the console's 32-bit one instead of overflowing.
  fog_interpolate_near(&state, 0, INT_MAX, INT_MAX);
}
