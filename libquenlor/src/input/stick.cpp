// libquenlor/src/input/stick.cpp: analog stick shaping, look acceleration and whole steps with a carried
// fraction.
#include "libquenlor/src/input/stick.h"

#include <algorithm>
#include <cmath>

namespace quenlor {
namespace {
// Both shaping functions share this curve, which stretches the span from the dead zone to 1 over 0
// to 1: with dead zone 0.2 and exponent 2, 0.6 becomes 0.5 and then 0.25. LookAcceleration and
// StepCarry instead keep state between updates, so their results depend on earlier calls until
// reset.
float remap(float magnitude, StickShape shape) {
  const float n = std::clamp((magnitude - shape.deadzone) / (1.0f - shape.deadzone), 0.0f, 1.0f);
  return std::pow(n, shape.curve);
}
}  // namespace

StickAxes shape_stick(StickAxes v, StickShape shape) {
  const float m = std::sqrt(v.x * v.x + v.y * v.y);
  if (!std::isfinite(m) || m <= shape.deadzone) return {0.0f, 0.0f};
  const float e = remap(m, shape);
  return {v.x * e / m, v.y * e / m};
}

float shape_axis(float x, StickShape shape) {
  const float a = std::fabs(x);
  if (std::isfinite(a) && a > shape.deadzone) return std::copysign(remap(a, shape), x);
  return std::copysign(0.0f, x);
}

float LookAcceleration::update(float magnitude, float seconds, LookAccelerationShape shape) {
  const float t = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 0.1f) : 0.0f;
  const bool held = magnitude >= shape.threshold;
  // Time drains at three times the rate it builds up, and the clamp below keeps it between zero
  // and the full time.
  held_seconds += held ? t : -3.0f * t;
  held_seconds = std::clamp(held_seconds, 0.0f, std::max(shape.time_seconds, 0.0f));
  float fraction = 0.0f;
  if (shape.time_seconds > 0.0f) {
    fraction = held_seconds / shape.time_seconds;
  } else {
    fraction = held ? 1.0f : 0.0f;
  }
  return 1.0f + (shape.max_factor - 1.0f) * fraction;
}

std::int32_t StepCarry::take(float x, std::int32_t limit) {
  const float s = (std::isfinite(x) ? x : 0.0f) + carry;
  const float bounded = std::clamp(std::trunc(s), static_cast<float>(-limit), static_cast<float>(limit));
  const std::int32_t whole = static_cast<std::int32_t>(bounded);
  // Reaching the limit drops the remainder, so no backlog builds up: with limit 3, 5.7 gives 3 and
  // carries 0, while 2.7 gives 2 and carries 0.7.
  carry = (whole == limit || whole == -limit) ? 0.0f : s - static_cast<float>(whole);
  return whole;
}
}  // namespace quenlor
