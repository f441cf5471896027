// port/platform/touch.h: the on-screen touch controls.
#pragma once
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace qv {
enum class TouchCover : std::uint8_t { None = 0, Cursor = 1, OverlayOpen = 2 };  // over the picture

struct TouchLook {
  double x, y;
};
struct TouchActions {
  std::uint32_t held;     // includes the pressed actions
  std::uint32_t pressed;  // cleared when taken
};

void host_touch_event(SDL_Window* window, const SDL_Event& event);  // every event not taken
TouchLook host_touch_poll(SDL_Window* window, TouchCover cover);    // once per pump
TouchActions host_touch_take_actions();
std::uint32_t host_touch_held_actions();
}  // namespace qv
