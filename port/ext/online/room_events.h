// port/ext/online/room_events.h: what the room connection hands to the co-op session and asks of it:
// the room joined or left, peers opening and closing, their control packets and floor frames, the
// host's peer and each peer's profile, the local player's down state for the own pose, whether the
// room's world is in play, and the online panel's co-op line. The co-op session defines these.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "port/ext/coop/wire/values.h"

namespace qv {
bool coop_world_in_play();  // whether a co-op room's world is being played
}  // namespace qv

namespace qv::ext {
// host_peer 0: this program hosts the room.
void coop_room_joined(std::string_view room, std::uint64_t host_peer);
void coop_peer_open(std::uint64_t peer);
void coop_peer_closed(std::uint64_t peer);
void coop_control_packet(std::uint64_t peer, std::span<const std::uint8_t> bytes);
void coop_room_left();  // before the connection closes, for any reason
std::uint64_t coop_room_host_peer();  // the host's peer while a guest; 0 otherwise
CoopProfile coop_profile_of_peer(std::uint64_t peer);
void coop_floors_state_packet(std::uint64_t peer, std::span<const std::uint8_t> bytes);
// Before coop_room_left while the world is in play: the floor writes not sent yet, and a floor the
// game runs handed on, go out while the room can still carry them.
void coop_floors_leaving();

bool coop_death_down();                          // the local player is down
bool coop_death_fighting();                      // not down, and fought lately or is fought now
std::uint64_t coop_death_eyes_peer();            // while down, the watched player's peer; else 0

std::string coop_panel_line();       // the online panel's co-op line; empty outside a room
// The connection to the online service was lost: a session in play tells why it ends.
void coop_room_lost(std::string_view english);
// Shows a line of the game screen for a few seconds, as a session's end is told.
void coop_notice(std::string_view english, std::string_view japanese);
}  // namespace qv::ext
