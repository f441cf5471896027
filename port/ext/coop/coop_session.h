// port/ext/coop/coop_session.h: the co-op session as the online room connection drives it (the room
// joined or left, peers opening and closing, their control packets: declared in
// online/room_events.h), and the clock the session paces itself by.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "port/ext/coop/wire/values.h"
#include "port/ext/online/room_events.h"

namespace qv::ext {
// Steady-clock milliseconds the session paces itself by; tests put in their own clock.
using CoopClock = std::uint64_t (*)();
void coop_session_use_clock(CoopClock clock);  // nullptr: the steady clock again
}  // namespace qv::ext
