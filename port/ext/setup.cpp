// port/ext/setup.cpp: the first-run setup as the overlay host and the option pages drive it.
#include "port/ext/setup.h"

namespace qv::ext {
// For now: there is no setup content, so the setup is never due, never opens and draws nothing.
void setup_begin(Overlay) {}
void setup_run() {}
bool setup_open() { return false; }
bool setup_shows_game() { return false; }
void setup_poll() {}
void setup_draw() {}
}  // namespace qv::ext
