// port/platform/input/touch.cpp: the on-screen touch controls: the layouts per mode, fingers fed to the
// controls, and the actions, sticks, look and drawing list read from them once per pump.
#include "port/platform/input/touch.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <SDL3/SDL.h>

#include "libquenlor/src/input/touch_controls.h"
#include "port/ext/settings/settings.h"
#include "port/platform/input/analog_look.h"
#include "port/platform/host/event_pump.h"
#include "port/platform/host/host.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/input/menu_pointer.h"

namespace qv {
namespace {
// Turns finger events into game input and a list of controls to draw. Events arrive through
// host_touch_event, which hands each finger to the menu pointer or to the touch controls. Once per
// pump host_touch_poll picks a mode, rebuilds the layout if something it depends on changed, takes
// a frame of control states and derives held actions, presses, sticks, look and drawing list from
// it. All of this lives in one shared Screen, so the getters report the last poll. Presses and the
// command instead wait there until a take call clears them.
constexpr std::uint8_t NO_ACTION = 21;
constexpr std::uint8_t RUN = static_cast<std::uint8_t>(Action::Run);
constexpr std::uint8_t FULL_MAP = static_cast<std::uint8_t>(Action::FullMap);
constexpr float LOOK_SCALE = 110.0f;
// y grows downward, so this is the smallest y a held stick's centre is drawn at, not the largest.
constexpr float STICK_LOWEST = 0.3968333f;  // of the safe height, for a held stick's centre

enum Mode : std::uint8_t { MODE_NONE = 0, MODE_WALKING = 1, MODE_FULL_MAP = 2, MODE_SCENE = 3, MODE_MENU = 4 };

constexpr std::uint8_t act(Action action) { return static_cast<std::uint8_t>(action); }
}  // namespace

// Buttons leave their area empty because rebuild works out their hit rectangle from centre and
// size; the stick and the look area give theirs directly and split the safe area at 0.45 of its
// width. The fifth entry has no action and raises command 1 instead. Screen keeps pointers into
// these tables, so they must stay in static storage.
const Qv1Control walking_controls[9] = {
    {1, 1, "Attack", act(Action::Attack), 0, true, 0.22f, 0.74f, 0.13f, {}},
    {1, 1, "Examine", act(Action::Interact), 0, true, 0.20f, 0.46f, 0.09f, {}},
    {1, 1, "Magic", act(Action::Magic), 0, true, 0.50f, 0.84f, 0.09f, {}},
    {1, 1, "Menu", act(Action::Inventory), 0, true, 0.24f, 0.29f, 0.06f, {}},
    {1, 2, nullptr, NO_ACTION, 1, true, 0.08f, 0.29f, 0.06f, {}},
    {1, 1, "Run", act(Action::Run), 0, true, 0.50f, 0.58f, 0.08f, {}},
    {1, 1, "Map", act(Action::FullMap), 0, true, 0.40f, 0.29f, 0.06f, {}},
    {0, 0, nullptr, NO_ACTION, 0, false, 0.32f, 0.68f, 0.13f, {0, 0, 0.45f, 1.0f}},
    {3, 0, nullptr, NO_ACTION, 0, false, 0, 0, 0, {0.45f, 0, 0.55f, 1.0f}},
};
const Qv1Control full_map_controls[1] = {
    {1, 1, "Map", act(Action::FullMap), 0, true, 0.40f, 0.29f, 0.06f, {}},
};
const Qv1Control tap_controls[1] = {
    {4, 0, nullptr, act(Action::Confirm), 0, false, 0, 0, 0, {0, 0, 1, 1}},
};

namespace {
// entries, held_last and the frame from controls share one index per control, so they must be
// refilled together. held is recomputed by each full poll, while pressed gathers bits until it is
// taken. The last two sticks values stay 0, as only one stick is read.
struct Screen {
  quenlor::TouchControls controls;
  std::uint8_t mode = MODE_NONE;
  float safe[4] = {0, 0, 0, 0};
  bool classic = false;
  // Bits are only ever added here, so a button that appeared because its action was read does not
  // vanish again for that reason.
  std::uint32_t actions_read = 0;
  bool built = false;
  std::vector<const Qv1Control*> entries;  // shown layout entries
  std::vector<bool> held_last;
  std::uint32_t held = 0, pressed = 0;
  float sticks[4] = {0, 0, 0, 0};
  std::uint8_t command = 0;
  std::vector<TouchShown> shown;
  float opacity = 0;
  std::uint64_t last_poll = 0;
  bool present = false;
  bool presence_known = false;
  SDL_FingerID menu_finger = 0;
  bool menu_finger_down = false;
  // An event reached the touch controls since the last poll; the last poll's frame was all at rest.
  bool fed = true;
  bool at_rest = false;
};
Screen screen;

// The window's safe area in pixels, read again only after SDL reports a change to a window or a
// display: SDL sends those events at the moment it changes what the size queries answer, and the
// watch sees them then, before they wait in the queue.
struct WindowArea {
  SDL_Window* window = nullptr;
  bool watching = false;
  // Atomic because SDL may call an event watch from another thread than the one that polls.
  // Relaxed order is enough: the flag carries no data, and the sizes are queried afterwards by the
  // poll.
  std::atomic<bool> stale{true};
  float safe[4] = {0, 0, 0, 0};
};
WindowArea s_area;

bool SDLCALL watch_window_changes(void*, SDL_Event* event) {
  if ((event->type >= SDL_EVENT_WINDOW_FIRST && event->type <= SDL_EVENT_WINDOW_LAST) ||
      (event->type >= SDL_EVENT_DISPLAY_FIRST && event->type <= SDL_EVENT_DISPLAY_LAST)) {
    s_area.stale.store(true, std::memory_order_relaxed);
  }
  return true;
}

// SDL gives the safe area in window units, so it is multiplied by the pixel density: at density 2,
// an area at (0, 44) of 800 by 356 becomes (0, 88) of 1600 by 712. If the query fails or the area
// is empty, the whole window is used.
void read_safe_area(SDL_Window* window, float (&safe)[4]) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  SDL_Rect area;
  if (SDL_GetWindowSafeArea(window, &area) && area.w > 0 && area.h > 0) {
    const float density = SDL_GetWindowPixelDensity(window);
    safe[0] = area.x * density, safe[1] = area.y * density;
    safe[2] = area.w * density, safe[3] = area.h * density;
  } else {
    safe[0] = safe[1] = 0, safe[2] = static_cast<float>(w), safe[3] = static_cast<float>(h);
  }
}

const float* safe_area(SDL_Window* window) {
  if (!s_area.watching) s_area.watching = SDL_AddEventWatch(watch_window_changes, nullptr);
  // Without a working watch nothing would report changes, so the area is then read on every call.
  // The flag is cleared before the read, so a change arriving during the read sets it again and
  // causes another one.
  if (!s_area.watching || window != s_area.window ||
      s_area.stale.exchange(false, std::memory_order_relaxed)) {
    read_safe_area(window, s_area.safe);
    s_area.window = window;
  }
  return s_area.safe;
}

void forget_menu_finger() { screen.menu_finger_down = false; }

void other_device_used() {
  if (!screen.presence_known) {
    int count = 0;
    SDL_TouchID* devices = SDL_GetTouchDevices(&count);
    SDL_free(devices);
    screen.presence_known = true;
    if (count == 0) return;
  }
  // Clearing this starts the fade-out in the following polls; releasing the fingers keeps a
  // control from staying held while it disappears.
  screen.present = false;
  screen.controls.release_all();
}

bool classic_mode() { return ext::settings().classic_mode; }

void rebuild(std::uint8_t mode, const float safe[4], bool classic) {
  std::span<const Qv1Control> table;
  if (mode == MODE_WALKING) table = walking_controls;
  else if (mode == MODE_FULL_MAP) table = full_map_controls;
  else if (mode == MODE_SCENE || mode == MODE_MENU) table = tap_controls;
  std::vector<quenlor::TouchControl> layout;
  screen.entries.clear();
  // At least one pixel each way, since both are used as divisors or scales below.
  const float w = std::max(safe[2], 1.0f), h = std::max(safe[3], 1.0f);
  for (const Qv1Control& entry : table) {
    const bool button = entry.kind == quenlor::TOUCH_BUTTON;
    if (button && entry.action == FULL_MAP && classic) continue;
    // Run and Map get a button only once the game has asked for that action. A later first read
    // changes actions_read, which makes the next poll rebuild with the button in place.
    if (button && (entry.action == RUN || entry.action == FULL_MAP) &&
        (screen.actions_read & (1u << entry.action)) == 0) {
      continue;
    }
    // The id is the position among the controls kept, not the row in the table, so skipped rows
    // leave no gap and the id matches the index into entries.
    quenlor::TouchControl control{static_cast<std::int32_t>(layout.size()), entry.kind,
                                  entry.area[0], entry.area[1], entry.area[2], entry.area[3],
                                  entry.size};
    if (button) {
      // x is given in safe heights but the controls want fractions of the width, hence h / w. On
      // an 800 by 400 area, Attack gets 0.22 * 400 / 800 = 0.11, mirrored to 0.89. Its hit box
      // reaches 1.25 radii each way: half_w 0.08125 and half_h 0.1625, so it starts at (0.80875,
      // 0.5775).
      float cx = entry.x * h / w;
      if (entry.from_right) cx = 1.0f - cx;
      const float half_w = 1.25f * entry.size * h / w, half_h = 1.25f * entry.size;
      control.x = cx - half_w;
      control.y = entry.y - half_h;
      control.w = 2 * half_w;
      control.h = 2 * half_h;
    }
    layout.push_back(control);
    screen.entries.push_back(&entry);
  }
  screen.controls.set_safe_area(safe[0], safe[1], w, h);
  screen.controls.set_layout(layout);
  screen.held_last.assign(layout.size(), false);
  // pressed and command are left alone, so a press made just before a mode change still reaches
  // its reader.
  screen.held = 0;
  screen.sticks[0] = screen.sticks[1] = screen.sticks[2] = screen.sticks[3] = 0;
  screen.mode = mode;
  std::copy(safe, safe + 4, screen.safe);
  screen.classic = classic;
  screen.built = true;
}
}  // namespace

void host_touch_event(SDL_Window* window, const SDL_Event& event) {
  // Set for every event, even those ignored below, so the next poll cannot take its shortcut past
  // an event.
  screen.fed = true;
  switch (event.type) {
    case SDL_EVENT_DID_ENTER_BACKGROUND:
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      // The finger-up events may never arrive once the window is in the background or unfocused,
      // which would leave a control held.
      screen.controls.release_all();
      forget_menu_finger();
      return;
    case SDL_EVENT_MOUSE_MOTION:
      // SDL also makes mouse events out of touches; counting those as a mouse would hide the
      // controls at the very touch that shows them.
      if (event.motion.which != SDL_TOUCH_MOUSEID) other_device_used();
      return;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      if (event.button.which != SDL_TOUCH_MOUSEID) other_device_used();
      return;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      // About half of the axis range, so a slightly drifting stick does not hide the touch
      // controls.
      if (event.gaxis.value > 16000 || event.gaxis.value < -16000) other_device_used();
      return;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_ADDED: other_device_used(); return;
    case SDL_EVENT_KEY_DOWN:
      if (event.key.key == SDLK_AC_BACK) other_device_used();
      return;
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_MOTION:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_CANCELED: break;
    default: return;
  }
  const SDL_TouchFingerEvent& finger = event.tfinger;
  if (finger.touchID == SDL_MOUSE_TOUCHID) return;
  int w = 0, h = 0, ww = 0, wh = 0;
  if (window != nullptr) {
    SDL_GetWindowSizeInPixels(window, &w, &h);
    SDL_GetWindowSize(window, &ww, &wh);
  }
  // Finger positions come as fractions of the window. The touch controls take pixels, the menu
  // pointer window units, and the two differ on high-density displays.
  const float px = finger.x * static_cast<float>(w), py = finger.y * static_cast<float>(h);
  const float wx = finger.x * static_cast<float>(ww), wy = finger.y * static_cast<float>(wh);
  const std::uint64_t ms = SDL_NS_TO_MS(event.common.timestamp);
  const bool menu_finger = screen.menu_finger_down && finger.fingerID == screen.menu_finger;
  if (event.type == SDL_EVENT_FINGER_DOWN) {
    screen.present = true;
    screen.presence_known = true;
    // In a menu with rows the finger drives the menu pointer until it ends; without rows it falls
    // through to the full-area tap control, which gives Confirm.
    if (screen.mode == MODE_MENU && host_menu_has_rows()) {
      screen.menu_finger = finger.fingerID;
      screen.menu_finger_down = true;
      host_menu_touch_down(window, wx, wy, ms);
    } else if (screen.mode != MODE_NONE) {
      screen.controls.finger_down(finger.fingerID, px, py, ms);
    }
  } else if (event.type == SDL_EVENT_FINGER_MOTION) {
    if (menu_finger) host_menu_touch_moved(window, wx, wy, ms);
    else screen.controls.finger_moved(finger.fingerID, px, py);
  } else if (event.type == SDL_EVENT_FINGER_UP) {
    if (menu_finger) {
      host_menu_touch_up(window, wx, wy, ms);
      forget_menu_finger();
    } else {
      screen.controls.finger_up(finger.fingerID, ms);
    }
  } else {
    if (menu_finger) {
      host_menu_pointer_gone();
      forget_menu_finger();
    } else {
      // No time is passed for a cancelled finger, which sets it apart from one that was really
      // lifted.
      screen.controls.finger_up(finger.fingerID, std::nullopt);
    }
  }
}

TouchLook host_touch_poll(SDL_Window* window, TouchCover cover) {
  TouchLook look{0, 0};
  if (window == nullptr) return look;
  const bool classic = classic_mode();
  std::uint8_t mode = MODE_SCENE;
  if (cover == TouchCover::OverlayOpen) mode = MODE_NONE;
  else if (cover == TouchCover::Cursor) mode = classic ? MODE_NONE : MODE_FULL_MAP;
  else if (host.context == InputContext::Gameplay) mode = MODE_WALKING;
  else if (host.context == InputContext::Menu) mode = MODE_MENU;
  if (mode != screen.mode) forget_menu_finger();

  const float* safe = safe_area(window);
  // The value of actions_read that the current layout was built with.
  static std::uint32_t built_reads = 0;
  bool rebuilt = false;
  if (!screen.built || mode != screen.mode || classic != screen.classic ||
      screen.actions_read != built_reads || !std::equal(safe, safe + 4, screen.safe)) {
    built_reads = screen.actions_read;
    rebuild(mode, safe, classic);
    rebuilt = true;
  }
  // Nothing touched, nothing shown and nothing fed since a frame at rest: this frame is the same,
  // and so is everything read from it.
  if (!rebuilt && !screen.fed && screen.at_rest && !screen.present && screen.opacity <= 0) {
    // Still advanced while idle, because the next touch fades in by the time since this value.
    // After ten idle seconds the controls would otherwise jump to full opacity at once.
    screen.last_poll = host_poll_ticks_ns() / 1'000'000;
    return look;
  }
  screen.fed = false;

  const std::vector<quenlor::TouchState>& frame = screen.controls.take_frame();
  screen.held = 0;
  screen.sticks[0] = screen.sticks[1] = screen.sticks[2] = screen.sticks[3] = 0;
  screen.shown.clear();

  const std::uint64_t now = host_poll_ticks_ns() / 1'000'000;
  // The min keeps the unsigned difference at 0 if the clock reads earlier than the last poll.
  // Fading in takes 150 ms and out 600 ms, so a 15 ms step adds 0.1 or removes 0.025.
  const float elapsed = static_cast<float>(now - std::min(now, screen.last_poll));
  screen.last_poll = now;
  screen.opacity = screen.present ? std::min(1.0f, screen.opacity + elapsed / 150.0f)
                                  : std::max(0.0f, screen.opacity - elapsed / 600.0f);

  const float sh = screen.controls.safe[3], sw = screen.controls.safe[2];
  screen.at_rest = true;
  for (const quenlor::TouchState& state : frame) {
    screen.at_rest = screen.at_rest && !state.held && !state.tapped && state.aim[0] == 0 &&
                     state.aim[1] == 0 && state.drag[0] == 0 && state.drag[1] == 0;
  }
  for (std::size_t i = 0; i < frame.size() && i < screen.entries.size(); ++i) {
    const Qv1Control& entry = *screen.entries[i];
    const quenlor::TouchState& state = frame[i];
    const bool became_held = state.held && !screen.held_last[i];
    screen.held_last[i] = state.held;
    const std::uint32_t bit = entry.action < NO_ACTION ? 1u << entry.action : 0;
    if (entry.kind == quenlor::TOUCH_BUTTON && state.held) screen.held |= bit;
    // Buttons press when a hold begins, while a tap area acts only on a reported tap, so resting a
    // finger on it does nothing.
    if ((entry.kind == quenlor::TOUCH_BUTTON && became_held) || state.tapped) screen.pressed |= bit;
    if (became_held && entry.command != 0) screen.command = entry.command;
    if (entry.kind == quenlor::TOUCH_STICK) {
      screen.sticks[0] = state.aim[0];
      screen.sticks[1] = state.aim[1];
    }
    if (entry.kind == quenlor::TOUCH_LOOK) {
      // Both axes are divided by the safe height so equal drags turn equally far: 72 pixels on a
      // height of 720 give 11.
      look.x += state.drag[0] / sh * LOOK_SCALE;
      look.y += state.drag[1] / sh * LOOK_SCALE;
      continue;
    }
    // Input has been counted by now; scene and menu taps work without anything being drawn.
    if ((mode != MODE_WALKING && mode != MODE_FULL_MAP) || screen.opacity <= 0) continue;
    TouchShown shown{entry.style, entry.label, entry.size * sh, state.held, {0, 0}, {0, 0}};
    if (entry.kind == quenlor::TOUCH_BUTTON) {
      const float x = entry.x * sh;
      shown.centre[0] = screen.controls.safe[0] + (entry.from_right ? sw - x : x);
      shown.centre[1] = screen.controls.safe[1] + entry.y * sh;
    } else if (entry.kind == quenlor::TOUCH_STICK) {
      if (state.held) {
        shown.centre[0] = screen.controls.safe[0] + state.origin[0] * sw;
        // Only the drawing is moved. With a height of 720, a touch at 0.25 is drawn at about 286
        // instead of 180, and the aim stays as it was.
        shown.centre[1] = screen.controls.safe[1] + std::max(state.origin[1], STICK_LOWEST) * sh;
      } else {
        shown.centre[0] = screen.controls.safe[0] + entry.x * sh;
        shown.centre[1] = screen.controls.safe[1] + entry.y * sh;
      }
    }
    shown.knob[0] = shown.centre[0] + state.aim[0] * shown.radius;
    shown.knob[1] = shown.centre[1] + state.aim[1] * shown.radius;
    screen.shown.push_back(shown);
  }
  // Unless the analog code owns the left stick, it acts as four held directions past half
  // deflection. An aim of (0.6, -0.7) holds both TurnRight and Forward.
  if (!host_analog_owns_left_stick()) {
    if (screen.sticks[1] < -0.5f) screen.held |= 1u << act(Action::Forward);
    if (screen.sticks[1] > 0.5f) screen.held |= 1u << act(Action::Backward);
    if (screen.sticks[0] < -0.5f) screen.held |= 1u << act(Action::TurnLeft);
    if (screen.sticks[0] > 0.5f) screen.held |= 1u << act(Action::TurnRight);
  }
  return look;
}

TouchActions host_touch_take_actions() {
  // Presses are merged into held so that a tap which ended before this read still shows as held
  // once.
  const TouchActions actions{screen.held | screen.pressed, screen.pressed};
  screen.pressed = 0;
  return actions;
}

std::uint32_t host_touch_held_actions() { return screen.held; }
const float* host_touch_sticks() { return screen.sticks; }

std::uint8_t host_touch_take_command() {
  const std::uint8_t command = screen.command;
  screen.command = 0;
  return command;
}

// The span views the list that the next full poll clears and refills, so it must not be kept
// across polls.
std::span<const TouchShown> host_touch_shown() { return screen.shown; }
float host_touch_opacity() { return screen.opacity; }
void host_touch_note_actions_read(std::uint32_t mask) { screen.actions_read |= mask; }

void host_touch_forget_window() {
  // The next poll finds watching false, adds the watch again and reads the area for whatever
  // window it is given.
  if (s_area.watching) SDL_RemoveEventWatch(watch_window_changes, nullptr);
  s_area.watching = false;
  s_area.window = nullptr;
}
}  // namespace qv
