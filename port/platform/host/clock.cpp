// port/platform/host/clock.cpp: the game clock, tick waits and update pacing.
#include "port/platform/host/clock.h"

#include <algorithm>

#include <SDL3/SDL.h>

#include "port/platform/host/event_pump.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "src/game/session/world_update.h"

namespace qv {
namespace {
std::uint64_t sdl_now_ns() { return SDL_GetTicksNS(); }
void sdl_sleep_ns(std::uint64_t span) { SDL_DelayNS(span); }

constexpr TickSource s_platform_source = {sdl_now_ns, sdl_sleep_ns};
const TickSource* s_source = &s_platform_source;

constexpr std::uint32_t MAX_FREQUENCY = 1'000'000'000;
// How far real time may run ahead of the game's own clock at normal speed before the game stops
// hurrying to catch up with it and goes on from where it is.
constexpr std::uint64_t MAX_CATCH_UP_NS = 50'000'000;

// Unpaused platform time since the start; stands still while a pause runs.
std::uint64_t unpaused_ns() {
  const std::uint64_t now = host.paused ? host.pause_started : s_source->now_ns();
  return now - host.clock_start - host.paused_total;
}

// Unpaused time scaled by the game speed: the clock at normal speed, and what paces the game's own
// clock in a fuzz run there.
std::uint64_t real_clock_ns() {
  const std::uint64_t since_anchor = unpaused_ns() - host.speed_anchor;
  return host.speed_base + static_cast<std::uint64_t>(static_cast<double>(since_anchor) * host.speed);
}

// The game's own clock at normal speed (a fuzz run): it moves to `target` once real time, less the
// lag it has built up, has reached it, so real time paces it but never sets its ticks.
void wait_paced(std::uint64_t target) {
  for (;;) {
    host_poll();
    const std::uint64_t real = real_clock_ns();
    const std::uint64_t due = target + host.clock_lag;
    if (real >= due) break;
    std::uint64_t sleep = std::min(due - real, MAX_WAIT_SLICE_NS);
    if (frontend_output.world_frame && frontend_output.drawing_between && !host.paused) {
      // The pictures between world frames show the game's clock as real time carries it on.
      const std::uint64_t carried = real > host.clock_lag ? real - host.clock_lag : 0;
      const std::uint64_t shown = std::max(carried, host.turbo_clock);
      if (shown >= frontend_output.next_present) {
        frontend_present(shown);
        continue;
      }
      sleep = std::min(sleep, frontend_output.next_present - shown);
    }
    s_source->sleep_ns(sleep);
  }
  host.turbo_clock = std::max(host.turbo_clock, target);
  const std::uint64_t real = real_clock_ns();
  if (real > host.turbo_clock + host.clock_lag + MAX_CATCH_UP_NS) host.clock_lag = real - host.turbo_clock;
}
}  // namespace

void clock_set_tick_source(const TickSource* source) {
  s_source = source != nullptr ? source : &s_platform_source;
}
std::uint64_t platform_ticks_ns() { return s_source->now_ns(); }
void platform_sleep_ns(std::uint64_t span) { s_source->sleep_ns(span); }

std::uint64_t host_clock_ns() {
  return options.turbo || host.game_clock ? host.turbo_clock : real_clock_ns();
}

std::uint64_t host_clock_tick() { return ticks_of_ns(host_clock_ns()); }

void host_set_game_speed(float speed) {
  const double wide = speed;
  if (wide == host.speed) return;
  host.speed_base = real_clock_ns();
  host.speed_anchor = unpaused_ns();
  host.speed = wide;
}

void wait_until_ns(std::uint64_t target) {
  if (options.turbo) {
    host_poll();
    host.turbo_clock = std::max(host.turbo_clock, target);
    return;
  }
  if (host.game_clock) {
    wait_paced(target);
    return;
  }
  for (;;) {
    host_poll();
    const std::uint64_t clock = host_clock_ns();
    if (clock >= target) return;
    std::uint64_t sleep = std::min(target - clock, MAX_WAIT_SLICE_NS);
    if (frontend_output.world_frame && frontend_output.drawing_between && !host.paused) {
      if (clock >= frontend_output.next_present) {
        frontend_present(clock);
        continue;
      }
      sleep = std::min(sleep, frontend_output.next_present - clock);
    }
    s_source->sleep_ns(sleep);
  }
}

void host_wait_until_tick(std::uint64_t tick) { wait_until_ns(tick_start_ns(tick)); }

void host_wait_frame() {
  game_world_update_while_held();
  host_wait_until_tick(host_clock_tick() + 1);
}

std::uint64_t host_frames_presented() { return host.frames_presented; }

UpdatePacer host_begin_update_pacer(std::uint32_t frequency) {
  if (frequency == 0 || frequency > MAX_FREQUENCY) host_fail_outright("Invalid update frequency");
  host_poll();
  return {host_clock_ns(), frequency, 0};
}

void host_wait_update(UpdatePacer& pacer) {
  if (pacer.frequency == 0 || pacer.frequency > MAX_FREQUENCY) {
    host_fail_outright("Uninitialized update pacer");
  }
  const std::uint64_t frequency = pacer.frequency;
  const std::uint64_t period = NS_PER_SECOND / frequency;
  const std::uint64_t remainder = pacer.remainder + NS_PER_SECOND % frequency;
  pacer.remainder = static_cast<std::uint32_t>(remainder % frequency);
  pacer.next += period + remainder / frequency;
  wait_until_ns(pacer.next);
  const std::uint64_t clock = host_clock_ns();
  const std::uint64_t whole_period = (NS_PER_SECOND + frequency - 1) / frequency;
  if (clock >= pacer.next && clock - pacer.next >= whole_period) {
    pacer.next = clock;
    pacer.remainder = 0;
  }
}
}  // namespace qv
