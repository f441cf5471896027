// port/platform/host/clock.h: the game clock, tick waits and update pacing.
#pragma once
#include <cstdint>

namespace qv {
// Where the clock reads time and how waits sleep; tests put in their own.
struct TickSource {
  std::uint64_t (*now_ns)();             // a monotonic counter in ns
  void (*sleep_ns)(std::uint64_t span);  // sleeps about that long
};
void clock_set_tick_source(const TickSource* source);  // null: the platform's counter and sleep
std::uint64_t platform_ticks_ns();
void platform_sleep_ns(std::uint64_t span);

constexpr std::uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr std::uint64_t MAX_WAIT_SLICE_NS = 8'000'000;

// 60 Hz ticks in a clock time, exact and without overflow.
constexpr std::uint64_t ticks_of_ns(std::uint64_t ns) {
  return ns / NS_PER_SECOND * 60 + ns % NS_PER_SECOND * 60 / NS_PER_SECOND;
}
// The first nanosecond at or after tick * 10^9 / 60.
constexpr std::uint64_t tick_start_ns(std::uint64_t tick) {
  return tick / 60 * NS_PER_SECOND + (tick % 60 * NS_PER_SECOND + 56) / 60;
}

// ns since the start, less pauses, scaled by the game speed; with --turbo and in a fuzz run, the
// game's own clock: the furthest time it has waited for (at normal speed, once real time came to it).
std::uint64_t host_clock_ns();
std::uint64_t host_clock_tick();        // the clock in 60 Hz ticks
void host_set_game_speed(float speed);  // the clock goes on from where it is, at the new rate
void host_wait_until_tick(std::uint64_t tick);
void host_wait_frame();                  // one world update while held, then the next tick
void wait_until_ns(std::uint64_t time);  // pumps at least every 8 ms; turbo mode never sleeps
std::uint64_t host_frames_presented();

// Fixed-frequency waits; owned by the caller.
struct UpdatePacer {
  std::uint64_t next;       // clock time of the next update
  std::uint32_t frequency;  // Hz, 1 to 10^9
  std::uint32_t remainder;  // carried remainder of 10^9 / frequency, in 1/frequency ns
};
UpdatePacer host_begin_update_pacer(std::uint32_t frequency);
void host_wait_update(UpdatePacer& pacer);
}  // namespace qv
