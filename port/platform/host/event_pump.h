// port/platform/host/event_pump.h: the host's one event pump, and the pause held inside it.
#pragma once
#include <cstdint>

union SDL_Event;

namespace qv {
// Drains the event queue into input and the other services, runs their per-pump work, then
// holds the game while the window is in the background or the overlay asks for a pause.
// May end the program (quit, window closed).
void host_poll();
// SDL's tick count in ns as read once for the running poll (with --turbo, once for the polls of
// one update), for the services it runs that only want to know roughly when they ran.
std::uint64_t host_poll_ticks_ns();

// When relative mouse mode went off behind our back, the capture was lost: forgets it.
void mouse_capture_check();
bool host_relative_mouse();             // relative mouse mode is on for our window
bool host_set_relative_mouse(bool on);  // false when SDL refused

constexpr std::int16_t STICK_THRESHOLD = 16000;  // a stick direction is held beyond this

// A left-stick direction's state under the current context: held past 16000 either way.
bool stick_direction_counts(std::uint8_t axis);
void stick_axis_to_input(std::uint8_t axis, std::int16_t value);

// The character the title screen's text field gets for a key, 0 for none.
char title_character_for_key(std::uint32_t key);

// Makes the pump read its environment switches again at the next use.
void event_pump_reset_switches();
}  // namespace qv
