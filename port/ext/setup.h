// port/ext/setup.h: the first-run setup as the overlay host and the option pages drive it.
#pragma once

#include "port/ext/extensions.h"

namespace qv::ext {
void setup_begin(Overlay overlay);  // at start: starts the setup when it is due
void setup_run();                   // starts the setup anew, open or not
bool setup_open();
bool setup_shows_game();  // the setup is drawn over the game's own picture
void setup_poll();        // per event pump
void setup_draw();        // while the overlay frame is built
}  // namespace qv::ext
