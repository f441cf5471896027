// port/platform/event_pump.cpp: the host's one event pump.
#include "port/platform/event_pump.h"

#include <SDL3/SDL.h>

#include "port/ext/extensions.h"
#include "port/platform/agent.h"
#include "port/platform/crash.h"
#include "port/platform/host.h"
#include "src/audio/sound_engine.h"

namespace qv {
// For now: quits on a quit event or a closed window; other events go to the overlay only.
void host_poll() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (ext::process_event(event)) continue;
    if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
      host_shutdown();
      host_exit(0);
    }
  }
  agent_poll();
  fuzz_poll();
  crash_poll();
  sound_poll();
  ext::poll();
}
}  // namespace qv
