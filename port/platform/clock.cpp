// port/platform/clock.cpp: the game clock, tick waits and update pacing.
#include "port/platform/clock.h"

#include <SDL3/SDL.h>

#include "port/platform/event_pump.h"
#include "port/platform/host.h"

namespace qv {
// For now: pumps, then sleeps one 60 Hz tick (never in turbo mode).
void host_wait_frame() {
  host_poll();
  if (!options.turbo) SDL_DelayNS(16'666'667);
}
}  // namespace qv
