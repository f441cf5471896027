// libquenlor/src/input/page_swipe.h: a sideways swipe between the pages of a menu, with the page sliding
// after the finger, out when it turns and back when it does not.
#pragma once
#include <cstdint>

namespace quenlor {
enum PageSwipePhase : std::uint8_t {
  PAGE_SWIPE_IDLE = 0,
  PAGE_SWIPE_PRESSED = 1,   // direction not decided
  PAGE_SWIPE_DRAGGING = 2,  // sideways
  PAGE_SWIPE_SLIDING_OUT = 3,
  PAGE_SWIPE_SLIDING_IN = 4,
  PAGE_SWIPE_SLIDING_BACK = 5,
};

// Times in ms, distances in game pixels.
struct PageSwipe {
  std::int32_t page_count = 0;
  std::uint8_t phase = PAGE_SWIPE_IDLE;
  float start[2] = {0, 0};
  float offset = 0;
  float last_x = 0;
  std::uint64_t last_time = 0;
  float velocity = 0;  // pixels per ms
  std::int32_t turn = 0;
  float slide_from = 0;
  float slide_to = 0;
  std::uint64_t slide_start = 0;
  float slide_duration = 0;

  void set_page_count(std::int32_t count);
  void pressed(float x, float y, std::uint64_t t);
  bool moved(float x, float y, std::uint64_t t);  // true while a sideways drag runs
  std::uint8_t released(float x, float y, std::uint64_t t);
  std::int32_t take_turn(std::uint64_t t);  // +1 next page, -1 previous, 0 none
  float offset_px(std::uint64_t t) const;
};
static_assert(sizeof(PageSwipe) == 64);
}  // namespace quenlor
