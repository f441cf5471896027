// port/ext/extensions.cpp: the PC extensions' entry points that the host calls.
#include "port/ext/extensions.h"

namespace qv::ext {
// For now: no settings, overlay or PC services start.
void start(SDL_Window*, Overlay) {}
// For now: nothing to stop.
void shutdown() {}
// For now: no overlay takes events.
bool process_event(const SDL_Event&) { return false; }
// For now: no per-pump work.
void poll() {}
// For now: there is no toast to show the message in.
void show_message(const std::string&) {}
}  // namespace qv::ext
