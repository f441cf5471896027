// port/ext/online/online_sounds.cpp: the sounds a player makes, counted into every pose and played again
// where a remote player stands when its counts move.
#include "port/ext/online/online_sounds.h"

#include <cmath>

#include "port/ext/online/online.h"
#include "src/game/session/audio.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/player/player.h"

namespace {
struct KnightSound {
  bool player_sound;  // else one of the gameplay sounds
  int entry;
  short volume;
};
// The same references the game plays for the local player at those moments, in kind order.
constexpr KnightSound knight_sounds[qv::ext::ONLINE_SOUND_KINDS] = {
    {true, QV_PLAYER_SOUND_SWING, 127}, {true, QV_PLAYER_SOUND_DEATH, 127},
    {false, 12, 110},  // unlock
    {false, 7, 127},   // gravestone
    {false, 8, 127},   // harp
    {false, 6, 127},   // warp shimmer
};
constexpr int KNIGHT_SOUND_HEIGHT = 1500;  // above the feet

std::array<std::uint8_t, qv::ext::ONLINE_SOUND_KINDS> s_made;
std::array<std::uint32_t, qv::ext::ONLINE_SOUND_KINDS> s_heard;
}  // namespace

namespace qv {
void online_sound_made(OnlineSound sound) {
  if (sound < 0 || sound >= ext::ONLINE_SOUND_KINDS) return;
  ++s_made[sound];
}
}  // namespace qv

namespace qv::ext {
std::array<std::uint8_t, ONLINE_SOUND_KINDS> online_sounds_made() { return s_made; }
std::array<std::uint32_t, ONLINE_SOUND_KINDS> online_sounds_heard() { return s_heard; }

void online_sounds_play(const OnlinePose& previous, const OnlinePose& current) {
  const VECTOR place{static_cast<std::int32_t>(std::lround(double(current.x) * 2000)),
                     current.foot_height - KNIGHT_SOUND_HEIGHT,
                     static_cast<std::int32_t>(std::lround(double(current.z) * 2000)), 0};
  for (const int kind : online_pose_sounds_between(previous, current)) {
    const KnightSound& sound = knight_sounds[kind];
    const SoundRef ref = sound.player_sound ? player_sound_refs[sound.entry]
                                            : gameplay_sound_refs[sound.entry];
    audio_play_spatial_default_range(ref, place, sound.volume);
    ++s_heard[kind];
  }
}

void online_sounds_reset() {
  s_made = {};
  s_heard = {};
}
}  // namespace qv::ext
