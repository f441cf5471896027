// port/platform/input/touch.h: the on-screen touch controls: the layouts per mode, fingers fed to the
// controls, and the actions, sticks, look and drawing list read from them once per pump.
#pragma once
#include <cstdint>
#include <span>

struct SDL_Window;
union SDL_Event;

namespace qv {
enum class TouchCover : std::uint8_t { None = 0, Cursor = 1, OverlayOpen = 2 };  // over the picture

// One control of a layout.
struct Qv1Control {
  std::uint8_t kind;   // 0 stick, 1 button, 2 eight-way pad, 3 look area, 4 tap area
  std::uint8_t style;  // 0 stick, 1 round button, 2 round button with the settings icon
  const char* label;
  std::uint8_t action;  // qv::Action; 21 none
  std::uint8_t command;  // 0 none, 1 open the settings
  bool from_right;
  float x, y;  // centre: x in safe heights, y as a fraction of the height
  float size;  // radius or stick size, in safe heights
  float area[4];  // hit rectangle of sticks and areas, fractions of the safe area
};
static_assert(sizeof(Qv1Control) == 48);

extern const Qv1Control walking_controls[9];
extern const Qv1Control full_map_controls[1];
extern const Qv1Control tap_controls[1];

struct TouchLook {
  double x, y;
};
struct TouchActions {
  std::uint32_t held;     // includes the pressed actions
  std::uint32_t pressed;  // cleared when taken
};
struct TouchShown {
  std::uint8_t style;
  const char* label;
  float radius;  // pixels
  bool held;
  float centre[2];
  float knob[2];
};

void host_touch_event(SDL_Window* window, const SDL_Event& event);  // every event not taken
TouchLook host_touch_poll(SDL_Window* window, TouchCover cover);    // once per pump
TouchActions host_touch_take_actions();
std::uint32_t host_touch_held_actions();
const float* host_touch_sticks();  // left x, left y, right x, right y
std::uint8_t host_touch_take_command();
std::span<const TouchShown> host_touch_shown();
float host_touch_opacity();
void host_touch_note_actions_read(std::uint32_t mask);
void host_touch_forget_window();  // before SDL stops: the next poll reads the window afresh
}  // namespace qv
