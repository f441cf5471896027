// libquenlor/src/input/touch_controls.cpp: fingers on the on-screen controls: which control each finger
// holds, stick aims, look drags and taps, read as one frame of states at a time.
#include "libquenlor/src/input/touch_controls.h"

#include <algorithm>
#include <cmath>

namespace quenlor {
namespace {
// A finger belongs to the control it landed on until it lifts, even after sliding off the hit box.
// The finger calls write into `states`, and take_frame copies that out and clears taps and drags,
// so a tap that falls between two frames is still reported, once. `controls`, `states` and each
// finger's `control` share one index, which is why a new layout drops the fingers.
constexpr float MOVE_FRACTION = 0.05f;   // of the safe height before a finger counts as moved
constexpr std::uint64_t TAP_MS = 300;
constexpr float PAD_DEAD = 0.3f;
}  // namespace

const float dpad_ways[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

void TouchControls::set_safe_area(float x, float y, float w, float h) {
  safe[0] = x;
  safe[1] = y;
  // At least one pixel, because normalise divides by the width and height.
  safe[2] = std::max(w, 1.0f);
  safe[3] = std::max(h, 1.0f);
}

void TouchControls::set_layout(const std::vector<TouchControl>& layout) {
  controls = layout;
  fingers.clear();
  states.assign(controls.size(), TouchState{});
  frame.assign(controls.size(), TouchState{});
}

void TouchControls::normalise(float x, float y, float out[2]) const {
  out[0] = (x - safe[0]) / safe[2];
  out[1] = (y - safe[1]) / safe[3];
}

std::optional<std::int32_t> TouchControls::control_at(float x, float y) const {
  float p[2];
  normalise(x, y, p);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TouchControl& c = controls[i];
    if (p[0] < c.x || p[0] >= c.x + c.w || p[1] < c.y || p[1] >= c.y + c.h) continue;
    // Several fingers may share a button, but the other kinds take one at a time; a further finger
    // falls through to a later control that overlaps there.
    if (c.kind == TOUCH_BUTTON || !states[i].held) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

void TouchControls::finger_down(std::uint64_t id, float x, float y, std::uint64_t time_ms) {
  // An id that is still down is lifted first, without a time and so without a tap, which keeps one
  // entry per id.
  finger_up(id, std::nullopt);
  const std::optional<std::int32_t> index = control_at(x, y);
  if (!index) return;
  Finger finger{id, *index, {x, y}, {x, y}, time_ms, false};
  TouchState& state = states[*index];
  state.held = true;
  if (controls[*index].kind == TOUCH_STICK) {
    state.aim[0] = state.aim[1] = 0;
    normalise(x, y, state.origin);
  }
  fingers.push_back(finger);
  aim(fingers.back());
}

void TouchControls::aim(Finger& finger) {
  const TouchControl& c = controls[finger.control];
  TouchState& state = states[finger.control];
  if (c.kind == TOUCH_PAD) {
    // Direction from the pad's centre, in pixels.
    const float cx = safe[0] + (c.x + c.w / 2) * safe[2];
    const float cy = safe[1] + (c.y + c.h / 2) * safe[3];
    const float dx = finger.current[0] - cx, dy = finger.current[1] - cy;
    state.aim[0] = state.aim[1] = 0;
    if (std::hypot(dx, dy) >= PAD_DEAD * c.size * safe[3]) {
      const int way = static_cast<int>(std::lround(std::atan2(dy, dx) / (M_PI / 4)));
      // Angles are counted in eighths of a turn from -4 to 4. Straight toward negative y gives -2,
      // which wraps to index 6, {0, -1}.
      const int index = ((way % 8) + 8) % 8;
      state.aim[0] = dpad_ways[index][0];
      state.aim[1] = dpad_ways[index][1];
    }
  } else if (c.kind == TOUCH_STICK) {
    const float reach = std::max(1.0f, c.size * safe[3]);
    float ax = (finger.current[0] - finger.start[0]) / reach;
    float ay = (finger.current[1] - finger.start[1]) / reach;
    const float length = std::hypot(ax, ay);
    // Only a pull beyond the reach is shortened, to length 1 in the same direction; shorter ones
    // stay proportional.
    if (length > 1.0f) {
      ax /= length;
      ay /= length;
    }
    state.aim[0] = ax;
    state.aim[1] = ay;
  }
}

void TouchControls::finger_moved(std::uint64_t id, float x, float y) {
  for (Finger& finger : fingers) {
    if (finger.id != id) continue;
    TouchState& state = states[finger.control];
    if (controls[finger.control].kind == TOUCH_LOOK) {
      // Drags add up until the next take_frame, and must be measured before `current` is
      // overwritten below.
      state.drag[0] += x - finger.current[0];
      state.drag[1] += y - finger.current[1];
    }
    finger.current[0] = x;
    finger.current[1] = y;
    if (std::hypot(x - finger.start[0], y - finger.start[1]) > MOVE_FRACTION * safe[3]) {
      // Never reset while the finger is down, so one that wanders off and returns is no tap. With
      // a safe height of 1000 the allowance is 50 pixels.
      finger.moved = true;
    }
    aim(finger);
    return;
  }
}

void TouchControls::finger_up(std::uint64_t id, std::optional<std::uint64_t> time_ms) {
  const auto it = std::find_if(fingers.begin(), fingers.end(),
                               [id](const Finger& finger) { return finger.id == id; });
  if (it == fingers.end()) return;
  const Finger finger = *it;
  fingers.erase(it);
  // The order of the times is checked before subtracting, since the unsigned difference would wrap
  // for an earlier lift.
  if (controls[finger.control].kind == TOUCH_TAP && !finger.moved && time_ms &&
      *time_ms >= finger.down_ms && *time_ms - finger.down_ms <= TAP_MS) {
    states[finger.control].tapped = true;
  }
  refresh_held(finger.control);
}

// Must run after the lifted finger is erased. A button under two fingers stays held until the
// second one lifts.
void TouchControls::refresh_held(std::int32_t control) {
  for (Finger& finger : fingers) {
    if (finger.control == control) {
      states[control].held = true;
      return;
    }
  }
  states[control].held = false;
  states[control].aim[0] = states[control].aim[1] = 0;
}

void TouchControls::release_all() {
  fingers.clear();
  states.assign(controls.size(), TouchState{});
}

const std::vector<TouchState>& TouchControls::take_frame() {
  frame = states;
  for (TouchState& state : states) {
    state.tapped = false;
    state.drag[0] = state.drag[1] = 0;
  }
  return frame;
}
}  // namespace quenlor
