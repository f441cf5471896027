// port/ext/online/online_room.h: the peers of the open room, each with its pose playback, walking stride
// and effects slot; the own pose sent every world update; the other players' current poses.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "port/ext/online/online_pose.h"

namespace qv::ext {
constexpr int ONLINE_EFFECT_SLOTS = 3;

// The updates a pose trails the newest so that about 100 ms of poses are held, at least 2.
std::uint32_t online_playback_delay(unsigned vblanks);

void online_peer_here(std::uint64_t peer);  // a fresh record: new playback, the lowest free slot
void online_peer_gone(std::uint64_t peer);  // its effects hidden and its record dropped
void online_peers_forget();
bool online_peer_known(std::uint64_t peer);
std::vector<std::uint64_t> online_peer_ids();  // in peer id order
std::optional<int> online_peer_effects_slot(std::uint64_t peer);
// A state-channel packet of a known peer: a floor frame part, or a pose (refused when it does not
// decode).
void online_peer_state(std::uint64_t peer, std::span<const std::uint8_t> bytes);

std::map<std::uint64_t, OnlinePose> online_room_poses();  // every peer with a current pose
std::vector<OnlinePose> online_players();  // the current poses of the peers not down
void online_room_reset();  // the peers and the update count back to their start
}  // namespace qv::ext
