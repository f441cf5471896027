// port/ext/overlay/touch_overlay.h: the touch controls drawn over the picture, and their commands.
#pragma once

namespace qv::ext {
void touch_controls_draw();   // while the overlay builds its frame
void touch_commands_poll();   // from the extensions' poll
}  // namespace qv::ext
