// libquenlor/src/input/stick.h: analog stick shaping, look acceleration and whole steps with a carried
// fraction.
#pragma once
#include <cstdint>

namespace quenlor {
struct StickAxes {
  float x, y;
};

struct StickShape {
  float deadzone;
  float curve;  // exponent of the response past the dead zone
};

// Keeps the stick's direction and remaps its length past the dead zone through the curve.
StickAxes shape_stick(StickAxes v, StickShape shape);
// One axis: the magnitude past the dead zone through the curve, with the input's sign.
float shape_axis(float x, StickShape shape);

struct LookAccelerationShape {
  float max_factor;
  float time_seconds;  // time held at the edge to reach the largest factor
  float threshold;     // the magnitude that counts as held at the edge
};

// The turn speed factor grows while the look stick is held far out and falls three times as fast.
struct LookAcceleration {
  float held_seconds = 0;

  float update(float magnitude, float seconds, LookAccelerationShape shape);
  void reset() { held_seconds = 0; }
};

// Whole steps per update; the fraction is carried into the next update.
struct StepCarry {
  float carry = 0;

  std::int32_t take(float x, std::int32_t limit);
  void reset() { carry = 0; }
};
}  // namespace quenlor
