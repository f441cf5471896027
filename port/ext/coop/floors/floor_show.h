// port/ext/coop/floors/floor_show.h: a watched runner's floor frames and the remote players' effects
// written into the local game world with the sounds the game would have played, and what the
// co-op session calls with each received floor packet, counting every refused one.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "port/ext/coop/floors/floor_frames.h"

namespace qv::ext {
// The runner's frame of the local floor: its live creatures and the effects they cast.
std::vector<std::uint8_t> coop_floor_frame();
// Writes a checked frame into the world; false, with nothing changed, for a frame refused whole.
bool coop_floor_show_frame(std::span<const std::uint8_t> payload);
void coop_floor_hide_effects();  // frees the 48 shown effect records
// The local player's effects as pose-tail entries, at most max_bytes of them.
std::vector<std::uint8_t> coop_floor_player_effects(std::size_t max_bytes);
// Shows remote player 0 to 2's effects; on a refused tail all its records are freed.
bool coop_floor_show_player_effects(int remote, std::span<const std::uint8_t> bytes);
void coop_floor_hide_player_effects(int remote);
// Whether a frame was shown since the last call (a floor reload asks, then forgets).
bool coop_floor_frame_shown_take();

// The session's calls. Each counts a refusal of its kind against the peer and gives false.
// A state packet from the watched runner's peer: a part of the current floor goes to the playback.
bool coop_floor_frame_in(std::uint64_t peer, std::span<const std::uint8_t> bytes,
                         std::int32_t floor, CoopFramePlayback& playback);
// Once a world update while watching: shows the due frame, if any ("frame").
bool coop_floor_frame_step(std::uint64_t peer, CoopFramePlayback& playback);
// Another player's floor writes for the current floor ("floorWrites").
bool coop_floor_writes_in(std::uint64_t peer, std::span<const std::uint8_t> bytes);
// A snapshot's capture put into the world ("floorState").
bool coop_floor_capture_in(std::uint64_t peer, std::span<const std::uint8_t> bytes);
}  // namespace qv::ext
