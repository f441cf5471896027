// port/platform/event_pump.h: the host's one event pump.
#pragma once

namespace qv {
void host_poll();  // may end the program (quit, window closed)
}  // namespace qv
