// port/ext/coop/coop_session.h: the co-op session as the online room connection drives it: the room
// joined or left, peers opening and closing, and their control packets.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "port/ext/coop/wire/values.h"

namespace qv::ext {
// host_peer 0: this program hosts the room.
void coop_room_joined(std::string_view room, std::uint64_t host_peer);
void coop_peer_open(std::uint64_t peer);
void coop_peer_closed(std::uint64_t peer);
void coop_control_packet(std::uint64_t peer, std::span<const std::uint8_t> bytes);
void coop_room_left();  // before the connection closes, for any reason
std::uint64_t coop_room_host_peer();  // the host's peer while a guest; 0 otherwise
CoopProfile coop_profile_of_peer(std::uint64_t peer);

// Steady-clock milliseconds the session paces itself by; tests put in their own clock.
using CoopClock = std::uint64_t (*)();
void coop_session_use_clock(CoopClock clock);  // nullptr: the steady clock again
}  // namespace qv::ext
