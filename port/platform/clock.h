// port/platform/clock.h: the game clock, tick waits and update pacing.
#pragma once

namespace qv {
void host_wait_frame();
}  // namespace qv
