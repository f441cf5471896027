// port/platform/host/event_pump.cpp: the host's one event pump, and the pause held inside it.
#include "port/platform/host/event_pump.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL3/SDL.h>

#include "port/ext/coop/coop.h"
#include "port/ext/extensions.h"
#include "port/ext/online/online.h"
#include "port/ext/title/title.h"
#include "port/platform/agent/agent.h"
#include "port/platform/input/analog_look.h"
#include "port/platform/host/clock.h"
#include "port/platform/crash/crash.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/host/quit_signal.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/touch.h"
#include "port/renderer/renderer.h"
#include "src/audio/sound_engine.h"

namespace qv {
namespace {
// Feeds SDL's events into the host's input state and holds the game still while it is paused. Each
// round of host_poll handles the queue, then polls the other subsystems, then works out the pause
// level from the focus and overlay state those steps left behind. While a pause lasts, host_poll
// keeps going round and does not return, so whatever called it waits there. The shared `host`
// structure carries focus, held keys, mouse capture and pause times between rounds, and the game
// clock reads those pause times.
constexpr std::uint64_t PAUSE_SLEEP_NS = 16'000'000;
constexpr double TOUCH_LOOK_SCALE = 0.12;

struct Switches {
  bool read = false;
  std::string background;  // QV_TEST_BACKGROUND: the pump count that sends the app away
  bool focus_pauses = true;
};
Switches s_switches;
std::uint64_t s_pump_count = 0;
// The level last handed to the sound engine, so that it is told only of changes.
SoundPause s_applied_pause = SoundPause::None;

const Switches& switches() {
  if (!s_switches.read) {
    s_switches.read = true;
    const char* background = std::getenv("QV_TEST_BACKGROUND");
    s_switches.background = background != nullptr ? background : "";
    // Only the presence of QV_TEST_NO_PAUSE counts; set to any text, even an empty one, it stops
    // lost focus from pausing.
    s_switches.focus_pauses = std::getenv("QV_TEST_NO_PAUSE") == nullptr;
  }
  return s_switches;
}

void test_background_poll() {
  const std::string& background = switches().background;
  if (background.empty()) return;
  ++s_pump_count;
  // Equality makes this fire once: with "3" the event is pushed on the third host_poll. The rounds
  // of a pause inside one host_poll are not counted.
  if (s_pump_count != std::strtoull(background.c_str(), nullptr, 10)) return;
  SDL_Event event{};
  event.type = SDL_EVENT_WILL_ENTER_BACKGROUND;
  event.common.timestamp = SDL_GetTicksNS();
  if (!SDL_PushEvent(&event)) std::fprintf(stderr, "QV_TEST_BACKGROUND: %s\n", SDL_GetError());
}

bool relative_mode() { return host_relative_mouse(); }
void set_relative_mode(bool on) { host_set_relative_mouse(on); }

bool our_window(SDL_WindowID id) {
  return host.window != nullptr && id == SDL_GetWindowID(host.window);
}

bool our_gamepad(SDL_JoystickID id) {
  return host.gamepad != nullptr && id == SDL_GetGamepadID(host.gamepad);
}

void open_first_gamepad() {
  int count = 0;
  SDL_JoystickID* pads = SDL_GetGamepads(&count);
  // A pad that fails to open leaves host.gamepad null, so the loop goes on to the next one.
  for (int i = 0; pads != nullptr && i < count && host.gamepad == nullptr; ++i) {
    host.gamepad = SDL_OpenGamepad(pads[i]);
  }
  SDL_free(pads);
}

void clear_held_input() {
  input_clear(&host.input);
  // With its code forgotten, a key still held down now sends nothing when it is released later.
  for (std::uint32_t& code : host.key_codes) code = 0;
  host.look_carry[0] = host.look_carry[1] = 0.0;
}

void focus_lost() {
  host.focused = false;
  host.restore_capture = false;
  host_menu_pointer_gone();
  clear_held_input();
  set_relative_mode(false);
}

void keyboard_event(const SDL_KeyboardEvent& key) {
  // Typing is offered to the title before repeats are dropped, so a held key can repeat there. A
  // character the title takes never becomes a button press.
  if (key.down) {
    const char character = title_character_for_key(key.key);
    if (character != 0 && title_type(character)) return;
  }
  if (key.repeat) return;
  const int scancode = key.scancode;
  // The scancode indexes key_codes, and 0 is SDL's unknown key.
  if (scancode < 1 || scancode > 511) return;
  std::uint32_t code = 0;
  if (key.down) {
    if (host.key_codes[scancode] != 0) return;
    // Letters act by their place on a US keyboard, whatever the layout.
    code = scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z
               ? static_cast<std::uint32_t>(scancode) + 93
               : SDL_GetKeyFromScancode(key.scancode, SDL_KMOD_NONE, false);
    if (code == 0) return;
    // The code is remembered so that the release sends the same one as the press, even if the
    // keyboard layout changed in between.
    host.key_codes[scancode] = code;
  } else {
    code = host.key_codes[scancode];
    host.key_codes[scancode] = 0;
    if (code == 0) return;
    // Two keys can give the same code. Releasing one while the other is held must not release the
    // button, so only the last of them to go up reports it.
    for (int other = 1; other < 512; ++other) {
      if (host.key_codes[other] == code) return;  // another key still holds that code
    }
  }
  input_button(&host.input, {InputDevice::Keyboard, code}, key.down);
}

void mouse_button_event(const SDL_Event& event) {
  if (host.context == InputContext::Menu) host_menu_pointer_event(host.window, event);
  if (host.context == InputContext::Gameplay && event.button.down && !relative_mode()) {
    set_relative_mode(true);  // the first click only captures the mouse
    return;
  }
  input_button(&host.input, {InputDevice::Mouse, event.button.button}, event.button.down);
}

void handle_event(const SDL_Event& event) {
  // An event the extensions take goes no further: neither touch nor the game's input sees it.
  if (ext::process_event(event)) return;
  host_touch_event(host.window, event);
  switch (event.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      // In a fuzz run that accepts the interrupt, the program carries on from here instead of
      // shutting down in the middle of an update.
      if (fuzz_interrupt("the window was closed")) break;  // the run ends between world updates
      host_shutdown();
      host_exit(0);
    case SDL_EVENT_WILL_ENTER_BACKGROUND:
      renderer_release_window();
      break;
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_RESTORED:
      if (our_window(event.window.windowID)) frontend_redraw(host_clock_ns());
      break;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
      host_menu_pointer_event(host.window, event);
      break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
      if (!host.focused) host.focused = true;
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      if (host.focused) focus_lost();
      break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
      if (host.focused) keyboard_event(event.key);
      break;
    case SDL_EVENT_MOUSE_MOTION:
      // SDL also reports fingers as a made-up mouse. Those events are skipped because
      // host_touch_event has already had the finger itself.
      if (event.motion.which == SDL_TOUCH_MOUSEID || !host.focused) break;
      if (host.context == InputContext::Menu) {
        host_menu_pointer_event(host.window, event);
      } else if (host.context == InputContext::Gameplay && relative_mode()) {
        input_motion(&host.input, event.motion.xrel, event.motion.yrel);
      }
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (host.focused && event.button.which != SDL_TOUCH_MOUSEID) mouse_button_event(event);
      break;
    case SDL_EVENT_MOUSE_WHEEL:
      if (host.focused && host.context == InputContext::Menu) {
        host_menu_pointer_event(host.window, event);
      }
      break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      if (host.focused && our_gamepad(event.gaxis.which)) {
        stick_axis_to_input(event.gaxis.axis, event.gaxis.value);
      }
      break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      if (host.focused && our_gamepad(event.gbutton.which)) {
        input_button(&host.input, {InputDevice::Gamepad, event.gbutton.button}, event.gbutton.down);
      }
      break;
    case SDL_EVENT_GAMEPAD_ADDED:
      if (host.gamepad == nullptr) host.gamepad = SDL_OpenGamepad(event.gdevice.which);
      break;
    case SDL_EVENT_GAMEPAD_REMOVED:
      if (our_gamepad(event.gdevice.which)) {
        SDL_CloseGamepad(host.gamepad);
        // Must be null before open_first_gamepad, whose loop opens a pad only while none is held.
        host.gamepad = nullptr;
        input_disconnect(&host.input, InputDevice::Gamepad);
        open_first_gamepad();
      }
      break;
    default:
      break;
  }
}

// In a room the others play on: a window in the background must not hold the shared world. Nor
// the end of a session, until its room's world is left and why it ended is told.
bool in_a_room() {
  const ext::OnlineStatus status = ext::online_status();
  return status.joining || status.in_room || coop_session_ending();
}

SoundPause pause_level() {
  // Lost focus is tested first, so it silences the music even when an extension's pause would have
  // kept it.
  if (switches().focus_pauses && !host.focused && !in_a_room()) return SoundPause::Full;
  if (ext::pause_requested()) {
    return ext::pause_keeps_music() ? SoundPause::KeepMusic : SoundPause::Full;
  }
  return SoundPause::None;
}

void update_pause() {
  const SoundPause level = pause_level();
  // The clock stands at pause_started during a pause and subtracts paused_total after it. A pause
  // from 5 s to 8 s adds 3 s, so the game goes on from the same moment. Going from one pause level
  // to another leaves both times alone and changes only the sound.
  if (level != SoundPause::None && !host.paused) {
    host.paused = true;
    host.pause_started = platform_ticks_ns();
  } else if (level == SoundPause::None && host.paused) {
    host.paused_total += platform_ticks_ns() - host.pause_started;
    host.paused = false;
  }
  if (level != s_applied_pause) {
    sound_set_pause(level);
    s_applied_pause = level;
  }
}

void after_queue() {
  mouse_capture_check();
  agent_poll();
  fuzz_poll();
  crash_poll();
  sound_poll();
  ext::poll();
  const bool overlay_open = ext::overlay_open();
  // Acts only when the overlay opens or closes, so that keys held across the change do not stay
  // pressed on the other side.
  if (overlay_open != host.overlay_seen_open) {
    host.overlay_seen_open = overlay_open;
    clear_held_input();
  }
  const bool wants_cursor = ext::wants_cursor();
  if (wants_cursor != host.cursor_seen_wanted) {
    host.cursor_seen_wanted = wants_cursor;
    if (wants_cursor) {
      // The capture state must be noted before the mouse is released below. It decides whether the
      // mouse is taken again once the cursor is no longer wanted, and then only with focus and in
      // gameplay.
      host.captured_before_cursor = relative_mode();
      input_disconnect(&host.input, InputDevice::Mouse);
      set_relative_mode(false);
    } else if (host.captured_before_cursor && host.focused &&
               host.context == InputContext::Gameplay) {
      set_relative_mode(true);
    }
  }
  const TouchCover cover = overlay_open   ? TouchCover::OverlayOpen
                           : wants_cursor ? TouchCover::Cursor
                                          : TouchCover::None;
  const TouchLook look = host_touch_poll(host.window, cover);
  if (look.x != 0.0 || look.y != 0.0) {
    // Dividing turns the touch look into the units of mouse motion: 0.6 becomes 5.
    input_motion(&host.input, look.x / TOUCH_LOOK_SCALE, look.y / TOUCH_LOOK_SCALE);
  }
  // Comes last because the queue and the polls above can change the focus, the room state and the
  // extensions' wish to pause.
  update_pause();
}

// Counts the polls; the tick count read for one of them serves the rest of it.
std::uint64_t s_poll_number = 1;
// A zero s_ticks_poll means that no reading was taken yet; poll numbers start at 1, so it matches
// no real poll.
std::uint64_t s_ticks_poll = 0, s_ticks_game_clock = 0, s_ticks_ns = 0;

// Handles the queued events in order. With --turbo the game asks many times a millisecond, so the
// system is asked for new events (devices, windows, signals) at most once a millisecond of real
// time, as often as it can have any. As with SDL_PollEvent, events queued while these are handled
// wait for the next call.
void handle_queued_events() {
  // A fuzz run takes the signal at its next step between world updates, and ends the program there.
  if (quit_signal_pending() && !fuzz_interrupt("a quit signal")) {
    host_shutdown();
    host_exit(0);
  }
  SDL_Event event;
  if (!options.turbo) {
    while (SDL_PollEvent(&event)) handle_event(event);
    return;
  }
  static std::uint64_t s_last_pump = 0;
  const std::uint64_t now = host_poll_ticks_ns();
  if (s_last_pump == 0 || now - s_last_pump >= 1'000'000) {
    s_last_pump = now;
    SDL_PumpEvents();
  }
  // Counting before handling fixes how many events this call takes. Those pushed by the handlers
  // stay queued, so the loop cannot feed itself.
  int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST);
  while (queued-- > 0 && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 1) {
    handle_event(event);
  }
}
}  // namespace

char title_character_for_key(std::uint32_t key) {
  if (key >= SDLK_A && key <= SDLK_Z) return static_cast<char>('A' + (key - SDLK_A));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<char>('0' + (key - SDLK_0));
  // SDL numbers keypad 1 to 9 in a row and puts keypad 0 after 9, so zero needs its own line.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<char>('1' + (key - SDLK_KP_1));
  if (key == SDLK_KP_0) return '0';
  if (key == SDLK_BACKSPACE) return 8;
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return '\r';
  return 0;
}

bool stick_direction_counts(std::uint8_t axis) {
  // Axes past the left stick's two, the right stick and the triggers, always count. The left stick
  // is left out in gameplay when the analog control owns it, so that one push does not act twice.
  if (axis > SDL_GAMEPAD_AXIS_LEFTY) return true;
  return !(host.context == InputContext::Gameplay && host_analog_owns_left_stick());
}

void stick_axis_to_input(std::uint8_t axis, std::int16_t value) {
  if (!stick_direction_counts(axis)) return;
  // Each axis has two button codes: axis 1 uses the base + 2 for negative and + 3 for positive.
  // Both are sent on every change, so a stick thrown straight across releases the old side as it
  // presses the new one, and one near the centre releases both.
  const std::uint32_t negative = GAMEPAD_AXIS_CODE + 2u * axis;
  input_button(&host.input, {InputDevice::Gamepad, negative}, value < -STICK_THRESHOLD);
  input_button(&host.input, {InputDevice::Gamepad, negative + 1}, value > STICK_THRESHOLD);
}

bool host_relative_mouse() {
  return host.window != nullptr && SDL_GetWindowRelativeMouseMode(host.window);
}

bool host_set_relative_mouse(bool on) {
  // Without a window the mouse is never captured, so asking for off succeeds and asking for on
  // fails.
  if (host.window == nullptr) return !on;
  return SDL_SetWindowRelativeMouseMode(host.window, on);
}

void mouse_capture_check() {
  const bool relative = relative_mode();
  // Catches the moment capture ends, whoever ended it, by comparing with the last poll. Leftover
  // motion is cleared so that it cannot turn the view later. In a menu restore_capture is kept.
  if (!relative && host.mouse_captured) {
    if (host.context == InputContext::Gameplay || host.context == InputContext::Scripted) {
      host.restore_capture = false;
    }
    input_disconnect(&host.input, InputDevice::Mouse);
    host.input.motion[0] = host.input.motion[1] = 0.0;
    host.look_carry[0] = host.look_carry[1] = 0.0;
  }
  host.mouse_captured = relative;
}

std::uint64_t host_poll_ticks_ns() {
  // The game clock stands still within one update, and with --turbo an update takes microseconds:
  // its polls share one reading. It is read anew after a pause's sleep (a new poll) and every 16
  // polls of a loop that waits without moving the game clock.
  const bool same_update = options.turbo && host.turbo_clock == s_ticks_game_clock &&
                           s_poll_number - s_ticks_poll < 16 && !host.paused;
  // Calls within one poll share a reading. With --turbo and a game clock that has not moved, a
  // reading from poll 10 serves up to poll 25, and poll 26 reads again.
  if (s_ticks_poll == 0 || (s_ticks_poll != s_poll_number && !same_update)) {
    s_ticks_ns = SDL_GetTicksNS();
    s_ticks_poll = s_poll_number;
    s_ticks_game_clock = host.turbo_clock;
  }
  return s_ticks_ns;
}

void host_poll() {
  test_background_poll();
  for (;;) {
    ++s_poll_number;
    handle_queued_events();
    after_queue();
    // The only way out of the loop: events are still handled during a pause, since regaining focus
    // or closing the overlay is what ends it.
    if (!host.paused) return;
    // Motion gathered during a pause is dropped, or the view would jump on resuming.
    host.input.motion[0] = host.input.motion[1] = 0.0;
    if (ext::redraw_while_paused() && host.focused) frontend_present(host_clock_ns());
    platform_sleep_ns(PAUSE_SLEEP_NS);
  }
}

// The next poll reads the environment and counts from one again. The pause state in `host` is not
// touched.
void event_pump_reset_switches() {
  s_switches = Switches{};
  s_pump_count = 0;
  s_applied_pause = SoundPause::None;
}
}  // namespace qv
