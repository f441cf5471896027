// port/platform/host/host.h: the host record, its start, its shutdown and the orderly fatal stop.
#pragma once
#include <cstdint>
#include <vector>

#include "port/platform/input/input_bindings.h"
#include "port/platform/input/input_context.h"
#include "port/renderer/frame.h"

struct SDL_Window;
struct SDL_Gamepad;

namespace qv {
struct HostOptions {
  bool headless = false;
  bool turbo = false;
};
extern HostOptions options;

struct ActionOverrides {
  std::uint32_t force = 0;  // actions forced held
  std::uint32_t block = 0;  // actions blocked
};

// The one host record. Default member values are the values at program load.
struct Host {
  SDL_Window* window = nullptr;    // owned; null before the start and after the shutdown
  SDL_Gamepad* gamepad = nullptr;  // owned; the one open gamepad
  std::vector<DrawFace> faces;     // the frame being built; keeps its capacity between frames
  InputState input = {};
  InputContext context = InputContext::Opening;
  std::uint32_t key_codes[512] = {};  // per scancode, the key code its press was bound as
  std::uint64_t clock_start = 0;      // ns, platform tick counter at the start
  std::uint64_t paused_total = 0;     // ns spent paused
  std::uint64_t pause_started = 0;    // ns, tick counter when the running pause began
  double look_carry[2] = {};
  bool focused = false;
  bool mouse_captured = false;
  bool restore_capture = false;
  bool paused = false;
  bool overlay_seen_open = false;
  bool cursor_seen_wanted = false;
  bool captured_before_cursor = false;
  std::uint32_t quick_requests = 0;
  std::uint32_t test_held = 0;
  ActionOverrides overrides;
  bool look_lead = true;
  std::uint32_t pressed_once = 0;
  std::uint32_t previous_force = 0;
  bool title_quick_load = false;
  bool back_toggle = false;
  PadLayout pad_layout = PadLayout::West;
  GameLight lights[32] = {};
  std::int32_t light_count = 0;
  std::vector<LightSet> light_sets;
  std::uint64_t frames_presented = 0;
  // The game's own clock, in turbo mode and in a fuzz run: ns, the furthest time waited for. It
  // moves only as the game waits, so the game's ticks are the same however fast it runs.
  std::uint64_t turbo_clock = 0;
  bool game_clock = false;      // a fuzz run: the game's own clock, paced by real time without turbo
  std::uint64_t clock_lag = 0;  // ns by which real time is ahead of the game's own clock there
  double speed = 1.0;
  std::uint64_t speed_anchor = 0;
  std::uint64_t speed_base = 0;
  std::int32_t look_taken[2] = {};
};
extern Host host;

void host_configure(const HostOptions& host_options);
// Starts SDL, the window, the renderer, input, the clock, sound and the PC services.
// False after a failure, with everything already shut down again.
bool host_start();
void host_shutdown();  // safe after a partial start
// The game's stop for what it cannot go on with (its data, mostly): ends the program, unless mods
// may have led the game there (port/ext/mods/mod_halt.h), when it unwinds to the play loop instead.
[[noreturn]] void host_fail(const char* message);
// Ends the program for a failure of the host itself (clock, sound, pictures), whatever mods did.
[[noreturn]] void host_fail_outright(const char* message);
[[noreturn]] void host_exit(int status);
void host_show_message(const char* text);
void desktop_entry_install();
}  // namespace qv
