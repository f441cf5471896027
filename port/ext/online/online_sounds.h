// port/ext/online/online_sounds.h: the sounds a player makes, counted into every pose and played again
// where a remote player stands when its counts move.
#pragma once
#include <array>
#include <cstdint>

#include "port/ext/online/online_pose.h"

namespace qv::ext {
std::array<std::uint8_t, ONLINE_SOUND_KINDS> online_sounds_made();  // wrapping, for the next pose
std::array<std::uint32_t, ONLINE_SOUND_KINDS> online_sounds_heard();
// Plays, at the later pose's place, each kind whose count differs between the two poses, once.
void online_sounds_play(const OnlinePose& previous, const OnlinePose& current);
void online_sounds_reset();
}  // namespace qv::ext
