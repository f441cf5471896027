// port/platform/input/menu_pointer.cpp: the mouse and touch pointer over the game's menu rows: window
// positions turned into game pixels, rows hit-tested, presses and page swipes for the menus.
#include "port/platform/input/menu_pointer.h"

#include <cmath>

#include <SDL3/SDL.h>

#include "libquenlor/src/input/page_swipe.h"
#include "port/renderer/renderer.h"

namespace qv {
namespace {
// Turns mouse and finger positions into game pixels and feeds them to one shared MenuPointer, with
// which the menus register their rows while drawing. The menus then ask for the pointed row, and a
// press comes out as pad bits. A finger starts as a possible tap and may turn into a vertical
// scroll or a page swipe; TouchScroll remembers which until the next touch. The page count is
// gathered between host_menu_frame_begin and host_menu_frame_shown, and the latter passes it to
// the swipe.
constexpr float GAME_WIDTH = 320.0f;
constexpr float GAME_HEIGHT = 240.0f;
constexpr float SCROLL_PER_PIXEL = 0.0625f;  // one step per 16 game pixels

// Positions are in game pixels, and `steps` is the total already sent since start_y. At most one
// of the two flags is set during a touch: whichever gesture is recognised first shuts the other
// out.
struct TouchScroll {
  float start_y = 0;
  int steps = 0;
  bool scrolling = false;
  bool swiping = false;
};

quenlor::MenuPointer pointer;
int s_pages = 0;
TouchScroll s_scroll;
quenlor::PageSwipe s_swipe;

std::uint64_t sdl_now_ms() { return SDL_GetTicks(); }
std::uint64_t (*s_now_ms)() = sdl_now_ms;

// Events give window coordinates while the picture rectangle is asked for in pixels, so the
// density goes along to bridge the two.
GamePoint window_point(SDL_Window* window, float x, float y) {
  if (window == nullptr) return {-1, -1};
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  const PresentRect rect = renderer_present_rect(w, h);
  return menu_game_point(x, y, w, h, SDL_GetWindowPixelDensity(window), rect.x, rect.y,
                         rect.width, rect.height, renderer_extra_columns());
}
}  // namespace

// With density 1, no extra columns and a 1280 by 960 picture at (0, 0), a game pixel is 4 wide and
// 4 high, so (640, 480) becomes (160, 120). With `extra` 40 the picture spans 400 columns; at 1600
// wide its left edge becomes x = -40, so 0 remains the left edge of the 320-column area.
GamePoint menu_game_point(float x, float y, int window_w, int window_h, float density,
                          int rect_x, int rect_y, int rect_w, int rect_h, int extra) {
  // Written as a negated comparison so that a NaN density is turned away too, along with the 0 SDL
  // returns on failure.
  if (window_w <= 0 || window_h <= 0 || rect_w <= 0 || rect_h <= 0 || !(density > 0)) {
    return {-1, -1};
  }
  const float px = x * density, py = y * density;
  const float columns = GAME_WIDTH + 2.0f * static_cast<float>(extra);
  return {(px - static_cast<float>(rect_x)) / (static_cast<float>(rect_w) / columns) -
              static_cast<float>(extra),
          (py - static_cast<float>(rect_y)) / (static_cast<float>(rect_h) / GAME_HEIGHT)};
}

void host_menu_set_clock(std::uint64_t (*now_ms)()) {
  s_now_ms = now_ms != nullptr ? now_ms : sdl_now_ms;
}

void host_menu_widget(MenuWidget widget, int selected_row) {
  pointer.begin_widget(widget, selected_row);
}

bool host_menu_row(int row, int x, int y, int w, int h) {
  return pointer.add_row(row, {static_cast<float>(x), static_cast<float>(y),
                               static_cast<float>(w), static_cast<float>(h)});
}

std::optional<int> host_menu_pointed_row(MenuWidget widget) { return pointer.take_row(widget); }

void host_menu_pages(int count) { s_pages = count; }

int host_menu_swiped_page() { return s_swipe.take_turn(s_now_ms()); }

int host_menu_page_offset_px() {
  return static_cast<int>(std::lround(s_swipe.offset_px(s_now_ms())));
}

bool host_menu_has_rows() { return pointer.has_rows(); }

quenlor::MenuPointer& host_menu_pointer() { return pointer; }

void host_menu_frame_begin() {
  pointer.begin_frame();
  // A frame that never calls host_menu_pages thus ends with a count of 0 instead of an earlier
  // menu's.
  s_pages = 0;
}

void host_menu_frame_shown() {
  pointer.frame_shown();
  s_swipe.set_page_count(s_pages);
}

void host_menu_pointer_gone() {
  pointer = quenlor::MenuPointer{};
  s_scroll = TouchScroll{};
  s_swipe = quenlor::PageSwipe{};
}

// No press gives 0, so host_read_buttons can OR the result straight into its word.
std::uint32_t host_menu_pointer_buttons() {
  switch (pointer.take_press()) {
    case quenlor::MenuPress::confirm: return 0x0020;
    case quenlor::MenuPress::back: return 0x0040;
    case quenlor::MenuPress::up: return 0x1000;
    case quenlor::MenuPress::down: return 0x4000;
    case quenlor::MenuPress::none: break;
  }
  return 0;
}

void host_menu_pointer_event(SDL_Window* window, const SDL_Event& event) {
  // In relative mode the mouse reports movement, not a cursor position that rows could be tested
  // against.
  if (window == nullptr || SDL_GetWindowRelativeMouseMode(window)) return;
  switch (event.type) {
    case SDL_EVENT_WINDOW_MOUSE_LEAVE: pointer.gone(); break;
    case SDL_EVENT_MOUSE_MOTION: {
      // SDL also makes mouse events out of touches. Fingers come in through the host_menu_touch
      // functions, so without this test they would count twice.
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      const GamePoint p = window_point(window, event.motion.x, event.motion.y);
      pointer.moved(p.x, p.y);
      break;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) return;
      const GamePoint p = window_point(window, event.button.x, event.button.y);
      const bool down = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
      if (event.button.button == SDL_BUTTON_LEFT) {
        if (down) pointer.pressed(p.x, p.y);
        else pointer.released(p.x, p.y);
      } else if (event.button.button == SDL_BUTTON_RIGHT && down) {
        pointer.back();
      }
      break;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
      // Part steps are cut off toward zero. SDL's y is positive when the wheel turns away from the
      // user, so the sign is flipped: +1 becomes scroll(-1).
      const int steps = static_cast<int>(event.wheel.y);
      if (steps != 0) pointer.scroll(-steps);
      break;
    }
    default: break;
  }
}

// The finger counts as a row press and as a possible swipe at once; host_menu_touch_moved settles
// which it is.
void host_menu_touch_down(SDL_Window* window, float x, float y, std::uint64_t time_ms) {
  const GamePoint p = window_point(window, x, y);
  s_scroll = TouchScroll{p.y, 0, false, false};
  pointer.pressed(p.x, p.y);
  s_swipe.pressed(p.x, p.y, time_ms);
}

void host_menu_touch_moved(SDL_Window* window, float x, float y, std::uint64_t time_ms) {
  const GamePoint p = window_point(window, x, y);
  // Moving up counts as positive: from y 120 to 88 is 32 * 0.0625 = 2 steps. The cast cuts toward
  // zero, so less than 16 pixels either way stays at 0 and the touch can still be a tap.
  const int steps = static_cast<int>((s_scroll.start_y - p.y) * SCROLL_PER_PIXEL);
  if (s_scroll.scrolling) {
    // `steps` is a total from the start of the touch, so only the difference since the last move
    // is sent.
    if (steps != s_scroll.steps) pointer.scroll(steps - s_scroll.steps);
    s_scroll.steps = steps;
    return;
  }
  // The swipe is asked before the vertical steps are looked at, so it wins when one move would
  // satisfy both.
  if (s_swipe.moved(p.x, p.y, time_ms)) {
    if (!s_scroll.swiping) pointer.gone();
    s_scroll.swiping = true;
    return;
  }
  // A touch that has become a swipe never falls back to a scroll or a tap, even when the swipe
  // declines a later move.
  if (s_scroll.swiping) return;
  if (steps != s_scroll.steps) {
    pointer.gone();
    s_scroll.scrolling = true;
    pointer.scroll(steps - s_scroll.steps);
    s_scroll.steps = steps;
    return;
  }
  pointer.moved(p.x, p.y);
}

void host_menu_touch_up(SDL_Window* window, float x, float y, std::uint64_t time_ms) {
  const GamePoint p = window_point(window, x, y);
  // The swipe hears about every lifted finger, but only a touch that stayed a tap reaches
  // pointer.released, so ending a scroll or swipe does not release on a row.
  s_swipe.released(p.x, p.y, time_ms);
  if (s_scroll.scrolling || s_scroll.swiping) return;
  pointer.released(p.x, p.y);
}
}  // namespace qv
