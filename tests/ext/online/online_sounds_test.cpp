// tests/ext/online/online_sounds_test.cpp: sounds are counted into the pose and a remote player's sounds
// play once per counted change.
#include "port/ext/online/online_sounds.h"

#include <gtest/gtest.h>

#include "port/ext/online/online.h"

namespace {
TEST(OnlineSounds, EachMovedCountPlaysOnceAndACountWrapsStillCounting) {
  qv::ext::online_sounds_reset();
  for (int i = 0; i < 3; ++i) qv::online_sound_made(qv::ONLINE_SOUND_SWING);
  for (int i = 0; i < 256; ++i) qv::online_sound_made(qv::ONLINE_SOUND_SHIMMER);
  qv::online_sound_made(static_cast<qv::OnlineSound>(6));  // not a kind: ignored
  const auto made = qv::ext::online_sounds_made();
  EXPECT_EQ(made, (std::array<std::uint8_t, 6>{3, 0, 0, 0, 0, 0}));

  qv::ext::OnlinePose before, after;
  before.floor = after.floor = 1;
  after.sounds = made;               // three swings between two poses
  before.sounds[5] = 255;            // and a shimmer count wrapping to 0
  qv::ext::online_sounds_play(before, after);
  qv::ext::online_sounds_play(after, after);
  EXPECT_EQ(qv::ext::online_sounds_heard(), (std::array<std::uint32_t, 6>{1, 0, 0, 0, 0, 1}));
  qv::ext::online_sounds_reset();
}
}  // namespace
