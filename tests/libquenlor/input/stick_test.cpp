// Tests of stick shaping, look acceleration and whole steps with a carried fraction.
#include "libquenlor/src/input/stick.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {
TEST(Stick, ShapeKeepsTheDirectionAndRemapsTheLengthPastTheDeadZone) {
  const quenlor::StickAxes half = quenlor::shape_stick({0.0f, 0.5f}, {0.2f, 1.0f});
  EXPECT_FLOAT_EQ(half.x, 0.0f);
  // (0.5 - 0.2) / (1 - 0.2) = 0.375: the part past the dead zone is stretched to fill 0 to 1.
  EXPECT_FLOAT_EQ(half.y, 0.375f);
  const quenlor::StickAxes diagonal = quenlor::shape_stick({0.6f, -0.8f}, {0.0f, 2.0f});
  EXPECT_NEAR(diagonal.x, 0.6f, 1e-6);  // full length stays full whatever the curve
  EXPECT_NEAR(diagonal.y, -0.8f, 1e-6);
  const quenlor::StickAxes at_edge = quenlor::shape_stick({0.2f, 0.0f}, {0.2f, 1.0f});
  EXPECT_EQ(at_edge.x, 0.0f);
  // NaN would spread through later arithmetic, so it has to come out as a stick at rest.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(quenlor::shape_stick({nan, 0.0f}, {0.1f, 1.0f}).x, 0.0f);
  // Length 5 is cut to 1 with the dead zone already taken off.
  const quenlor::StickAxes beyond = quenlor::shape_stick({3.0f, 4.0f}, {0.1f, 1.0f});
  EXPECT_NEAR(std::hypot(beyond.x, beyond.y), 1.0f, 1e-6);
}

TEST(Stick, AxisShapingKeepsTheSign) {
  // (0.65 - 0.3) / 0.7 = 0.5, which the exponent 2 turns into 0.25 before the minus sign returns.
  EXPECT_FLOAT_EQ(quenlor::shape_axis(-0.65f, {0.3f, 2.0f}), -0.25f);
  EXPECT_FLOAT_EQ(quenlor::shape_axis(0.65f, {0.3f, 1.0f}), 0.5f);
  EXPECT_EQ(quenlor::shape_axis(0.3f, {0.3f, 1.0f}), 0.0f);
  // Comparing with zero could not tell -0.0 from 0.0, hence signbit.
  EXPECT_TRUE(std::signbit(quenlor::shape_axis(-0.1f, {0.3f, 1.0f})));
}

TEST(Stick, StepCarryAccumulatesFractionsAndNothingPilesUpAtTheLimit) {
  quenlor::StepCarry carry;
  EXPECT_EQ(carry.take(37.5f, 100), 37);
  EXPECT_EQ(carry.take(37.5f, 100), 38);
  EXPECT_EQ(carry.take(37.5f, 100), 37);
  EXPECT_EQ(carry.take(-0.4f, 100), 0);  // 0.5 - 0.4 stays behind
  carry.reset();
  // The 150.7 past the limit is dropped, or movement would go on after the input stops.
  EXPECT_EQ(carry.take(250.7f, 100), 100);
  EXPECT_EQ(carry.carry, 0.0f);
  EXPECT_EQ(carry.take(-250.7f, 100), -100);
  EXPECT_EQ(carry.carry, 0.0f);
  EXPECT_EQ(carry.take(std::numeric_limits<float>::infinity(), 100), 0);
}

TEST(Stick, LookAccelerationReachesItsFactorAndFallsBackThreeTimesFaster) {
  quenlor::LookAcceleration a;
  const quenlor::LookAccelerationShape shape{2.0f, 1.0f, 0.8f};
  // A step is 1/15 s. The one-second rise needs 15 updates, so 14 fall short. At 0.5, below the
  // 0.8 threshold, the fall takes 1/3 s: 5 updates, so 4 fall short.
  const float step = 4.0f / 60.0f;
  float factor = 1.0f;
  for (int i = 0; i < 14; ++i) factor = a.update(1.0f, step, shape);
  EXPECT_LT(factor, 2.0f);
  EXPECT_NEAR(a.update(1.0f, step, shape), 2.0f, 1e-5);
  for (int i = 0; i < 4; ++i) factor = a.update(0.5f, step, shape);
  EXPECT_GT(factor, 1.0f);
  EXPECT_NEAR(a.update(0.5f, step, shape), 1.0f, 1e-5);
  EXPECT_EQ(a.update(1.0f, 0.0f, {3.0f, 0.0f, 0.8f}), 3.0f);  // no time: at once
  EXPECT_EQ(a.update(0.2f, std::nanf(""), {3.0f, 0.0f, 0.8f}), 1.0f);
}
}  // namespace
