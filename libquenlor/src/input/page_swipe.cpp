// libquenlor/src/input/page_swipe.cpp: a sideways swipe between the pages of a menu, with the page
// sliding after the finger, out when it turns and back when it does not.
#include "libquenlor/src/input/page_swipe.h"

#include <algorithm>
#include <cmath>

namespace quenlor {
namespace {
constexpr float WIDTH = 320.0f;
constexpr float DECIDE = 10.0f;        // pixels before a direction is decided
constexpr float TURN_SPEED = 0.5f;     // pixels per ms
constexpr float TURN_DISTANCE = 60.0f;
constexpr float BACK_MS = 150.0f;
constexpr float IN_MS = 180.0f;

// A slide keeps its phase after its time is up, and offset_px then rests at `to`; only a turn has
// to be collected, by take_turn.
void slide(PageSwipe& swipe, std::uint8_t phase, float from, float to, std::uint64_t t, float ms) {
  swipe.phase = phase;
  swipe.slide_from = from;
  swipe.slide_to = to;
  swipe.slide_start = t;
  swipe.slide_duration = ms;
}

bool slide_done(const PageSwipe& swipe, std::uint64_t t) {
  // Times are unsigned, so a `t` before the start would wrap to a huge elapsed time without this
  // test.
  return t >= swipe.slide_start &&
         static_cast<float>(t - swipe.slide_start) >= swipe.slide_duration;
}
}  // namespace

void PageSwipe::set_page_count(std::int32_t count) {
  page_count = count;
  if (count <= 1) {
    phase = PAGE_SWIPE_IDLE;
    offset = 0;
    turn = 0;
  }
}

void PageSwipe::pressed(float x, float y, std::uint64_t t) {
  // A press during a slide out is ignored, so the turn still waiting for take_turn is not lost.
  if (page_count < 2 || phase == PAGE_SWIPE_SLIDING_OUT) return;
  // Must be read before the phase changes: once pressed, offset_px returns this stored value
  // instead of the slide's position.
  offset = offset_px(t);  // the finger catches a sliding page
  start[0] = x;
  start[1] = y;
  last_x = x;
  last_time = t;
  velocity = 0;
  phase = PAGE_SWIPE_PRESSED;
}

bool PageSwipe::moved(float x, float y, std::uint64_t t) {
  if (phase == PAGE_SWIPE_PRESSED) {
    const float dx = std::fabs(x - start[0]);
    const float dy = std::fabs(y - start[1]);
    if (dx >= DECIDE && dx > dy) {
      phase = PAGE_SWIPE_DRAGGING;
      // Moves the origin so that a caught page does not jump: caught at 40, pressed at x 100 and
      // moved to 115, the origin becomes 60 and the offset 55.
      start[0] -= offset;
      offset = x - start[0];
      last_x = x;
      last_time = t;
      return true;
    }
    // A mostly vertical move gives up the swipe; the rest of this press is then ignored, as the
    // phase is no longer pressed.
    if (dy >= DECIDE) slide(*this, PAGE_SWIPE_SLIDING_BACK, offset, 0, t, BACK_MS);
    return false;
  }
  if (phase != PAGE_SWIPE_DRAGGING) return false;
  const float dt = t > last_time ? static_cast<float>(t - last_time) : 1.0f;
  // Averages the newest speed with the earlier ones, so older moves fade by half each time.
  velocity = (velocity + (x - last_x) / dt) * 0.5f;
  offset = x - start[0];
  last_x = x;
  last_time = t;
  return true;
}

std::uint8_t PageSwipe::released(float x, float y, std::uint64_t t) {
  if (phase == PAGE_SWIPE_PRESSED) {
    slide(*this, PAGE_SWIPE_SLIDING_BACK, offset, 0, t, BACK_MS);
  } else if (phase == PAGE_SWIPE_DRAGGING) {
    if (t > last_time) moved(x, y, t);  // the last move, unless it was already seen
    turn = 0;
    // Speed outranks distance: a page dragged to -100 but flicked right at 0.5 or more turns by
    // -1.
    if (std::fabs(velocity) >= TURN_SPEED) {
      turn = velocity < 0 ? 1 : -1;
    } else if (std::fabs(offset) >= TURN_DISTANCE) {
      turn = offset < 0 ? 1 : -1;
    }
    if (turn == 0) {
      slide(*this, PAGE_SWIPE_SLIDING_BACK, offset, 0, t, BACK_MS);
    } else {
      const float to = -WIDTH * static_cast<float>(turn);
      const float left = std::fabs(to - offset);
      // With 120 pixels left the slide takes 45 ms.
      const float ms = left < WIDTH / 4 ? 30.0f : std::min(left / WIDTH, 1.0f) * 120.0f;
      slide(*this, PAGE_SWIPE_SLIDING_OUT, offset, to, t, ms);
    }
  }
  return phase;
}

std::int32_t PageSwipe::take_turn(std::uint64_t t) {
  if (phase != PAGE_SWIPE_SLIDING_OUT || !slide_done(*this, t)) return 0;
  const std::int32_t taken = turn;
  turn = 0;
  // The new page enters from the opposite side: turn 1 left towards -320 and comes in from 320.
  slide(*this, PAGE_SWIPE_SLIDING_IN, static_cast<float>(taken) * WIDTH, 0, t, IN_MS);
  return taken;
}

float PageSwipe::offset_px(std::uint64_t t) const {
  if (phase == PAGE_SWIPE_PRESSED || phase == PAGE_SWIPE_DRAGGING) return offset;
  if (phase < PAGE_SWIPE_SLIDING_OUT || phase > PAGE_SWIPE_SLIDING_BACK) return 0;
  float f = 1.0f;
  if (slide_duration > 0) {
    const float elapsed = t > slide_start ? static_cast<float>(t - slide_start) : 0.0f;
    f = std::clamp(elapsed / slide_duration, 0.0f, 1.0f);
  }
  // Cubic ease-out: halfway through the time, 0.875 of the distance is covered.
  const float eased = 1.0f - (1.0f - f) * (1.0f - f) * (1.0f - f);
  return slide_from + (slide_to - slide_from) * eased;
}
}  // namespace quenlor
