// tests/ext/online/online_pose_test.cpp: the pose packet's bounds, the playback cursor and its
// interpolation, and the walking stride.
#include "port/ext/online/online_pose.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {
using qv::ext::OnlinePlayback;
using qv::ext::OnlinePose;
using Bytes = std::vector<std::uint8_t>;

// Builds a pose that passes every bound, so a test changes just the field it is about. Only the
// floor, the position and the update number are set; the rest keep their defaults, such as weapon
// -1 for none.
OnlinePose pose(std::uint32_t update, float x = 10, float z = 10) {
  OnlinePose p;
  p.floor = 2;
  p.x = x;
  p.z = z;
  p.update = update;
  return p;
}

// Overwrites four bytes with the float's own bit pattern, which lets a case plant a NaN or an
// infinity. The copy goes through memcpy because the packet's floats start at odd places such as
// byte 2, where a direct float store would be misaligned. The vector must already reach at + 4.
void put_float(Bytes& bytes, std::size_t at, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  std::memcpy(&bytes[at], &bits, 4);
}
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) { std::memcpy(&bytes[at], &value, 2); }

// The fixed part takes 34 bytes and a packet may not pass 1100, so of the 2000 effect bytes 1066
// survive. The numeric fields sit on or near their limits, to show that the bounds themselves are
// still accepted.
TEST(OnlinePose, TheCodecKeepsEveryFieldAndCutsTheEffects) {
  OnlinePose p = pose(77, 99.99f, 0.0f);
  p.angle = -3.5f;
  p.weapon = 15;
  p.attack_phase = 4095;
  p.pitch = -1024;
  p.foot_height = -1048576;
  p.down = true;
  p.fighting = true;
  p.sounds = {1, 2, 3, 4, 5, 255};
  p.effects.assign(2000, 7);
  const Bytes bytes = qv::ext::online_pose_encode(p);
  ASSERT_EQ(bytes.size(), 1100u);
  const auto back = qv::ext::online_pose_decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->x, 99.99f);
  EXPECT_EQ(back->angle, -3.5f);
  EXPECT_EQ(back->weapon, 15);
  EXPECT_EQ(back->attack_phase, 4095);
  EXPECT_EQ(back->pitch, -1024);
  EXPECT_EQ(back->update, 77u);
  EXPECT_EQ(back->foot_height, -1048576);
  EXPECT_TRUE(back->down && back->fighting);
  EXPECT_EQ(back->sounds, p.sounds);
  EXPECT_EQ(back->effects, Bytes(1066, 7));

  const auto bare = qv::ext::online_pose_decode(qv::ext::online_pose_encode(pose(1)));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->effects.empty());
  EXPECT_EQ(bare->weapon, -1);
}

TEST(OnlinePose, OutOfBoundsPacketsGiveNoPose) {
  // A pose without effects encodes to the bare 34 bytes, which is why removing one gives the
  // 33-byte case.
  const Bytes good = qv::ext::online_pose_encode(pose(1));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each case breaks one field by its byte offset: x at 2, z at 6, angle at 10, weapon at 14,
  // phase at 15, pitch at 17, foot height at 23, flags at 27. Most values lie just past a limit.
  // The foot height bytes read, low byte first, as 0xFFEFFFFF, or -1048577, one below the lowest
  // height allowed.
  const Case cases[] = {
      {"33 bytes", [](Bytes& b) { b.pop_back(); }},
      {"1101 bytes", [](Bytes& b) { b.resize(1101); }},
      {"type 7", [](Bytes& b) { b[0] = 7; }},
      {"floor 0", [](Bytes& b) { b[1] = 0; }},
      {"floor 6", [](Bytes& b) { b[1] = 6; }},
      {"x 100", [](Bytes& b) { put_float(b, 2, 100.0f); }},
      {"x NaN", [nan](Bytes& b) { put_float(b, 2, nan); }},
      {"z negative", [](Bytes& b) { put_float(b, 6, -0.01f); }},
      {"angle infinite", [inf](Bytes& b) { put_float(b, 10, inf); }},
      {"weapon 16", [](Bytes& b) { b[14] = 16; }},
      {"weapon -2", [](Bytes& b) { b[14] = 0xFE; }},
      {"phase 4096", [](Bytes& b) { put_u16(b, 15, 4096); }},
      {"phase -2", [](Bytes& b) { put_u16(b, 15, 0xFFFE); }},
      {"pitch 1025", [](Bytes& b) { put_u16(b, 17, 1025); }},
      {"foot below", [](Bytes& b) { b[23] = 0xFF; b[24] = 0xFF; b[25] = 0xEF; b[26] = 0xFF; }},
      {"flags 4", [](Bytes& b) { b[27] = 4; }},
  };
  // The unspoiled packet has to decode first, or the refusals below would prove nothing about the
  // spoiled field.
  ASSERT_TRUE(qv::ext::online_pose_decode(good));
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.spoil(bytes);
    EXPECT_FALSE(qv::ext::online_pose_decode(bytes)) << c.what;
  }
}

TEST(OnlinePose, SoundsBetweenAreTheKindsWhoseCountersMoved) {
  OnlinePose a = pose(1), b = pose(2);
  // Only whether a counter differs matters, not by how much: kind 1 moved by one and kind 5 by
  // 255, and each is listed once.
  b.sounds = {0, 1, 0, 0, 0, 255};
  EXPECT_EQ(qv::ext::online_pose_sounds_between(a, b), (std::vector<int>{1, 5}));
  EXPECT_TRUE(qv::ext::online_pose_sounds_between(b, b).empty());
}

TEST(OnlinePlayback, TheCursorTrailsTheNewestByTheDelay) {
  OnlinePlayback playback(2);
  std::vector<std::uint32_t> shown;
  for (std::uint32_t u = 1; u <= 7; ++u) {
    playback.receive(pose(u));
    shown.push_back(playback.step()->update);
  }
  // The cursor starts on the first pose and waits until the newest is more than two updates ahead.
  // With 4 received it moves to 2, and with 7 it stands at 5.
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{1, 1, 1, 2, 3, 4, 5}));

  playback.receive(pose(47));  // 40 updates ahead of the cursor
  EXPECT_EQ(playback.step()->update, 45u);
  EXPECT_EQ(playback.held(), 2u);  // 7, the last at or before the cursor, and 47
}

TEST(OnlinePlayback, OldAndRepeatedPosesAreIgnored) {
  OnlinePlayback playback(2);
  for (std::uint32_t u = 10; u <= 12; ++u) playback.receive(pose(u));
  playback.step();
  ASSERT_EQ(playback.cursor(), 10u);
  playback.receive(pose(9, 50, 50));
  // Update 11 is already held, so this second version with another position must not replace the
  // first; x stays 10 below.
  playback.receive(pose(11, 50, 50));
  EXPECT_EQ(playback.held(), 3u);
  EXPECT_EQ(playback.pose_at(11)->x, 10.0f);
  OnlinePlayback empty(2);
  EXPECT_FALSE(empty.step());
}

TEST(OnlinePlayback, InterpolationTurnsTheShortWayAndCarriesTheSwing) {
  struct Case {
    std::int16_t early_phase, late_phase;
    std::int16_t phase_at_11;
  };
  // A swing advances 300 per update, and -1 means no swing. When only the early pose swings, the
  // phase runs on from it: 1000 gives 1300, while 3900 would give 4200, past 4095, so the swing is
  // over. When only the late pose swings, it is counted back: 400 gives 100, while 200 would be
  // -100, so the swing has not begun.
  const Case cases[] = {{1000, -1, 1300}, {3900, -1, -1}, {-1, 400, 100}, {-1, 200, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    OnlinePlayback playback(2);
    OnlinePose e = pose(10, 10, 10), l = pose(12, 10.2f, 10);
    // The two angles lie 0.2 apart across the zero direction. A plain average would give pi,
    // facing backwards; the short way gives zero or a full turn, which the remainder below treats
    // as the same.
    e.angle = 2 * std::numbers::pi_v<float> - 0.1f;
    l.angle = 0.1f;
    e.pitch = 100;
    l.pitch = 201;
    e.attack_phase = c.early_phase;
    l.attack_phase = c.late_phase;
    playback.receive(e);
    playback.receive(l);
    const auto mid = playback.pose_at(11);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->attack_phase, c.phase_at_11) << c.early_phase << " " << c.late_phase;
    EXPECT_NEAR(mid->x, 10.1f, 1e-4);
    EXPECT_NEAR(std::remainder(mid->angle, 2 * std::numbers::pi), 0.0, 1e-4);
    EXPECT_EQ(mid->pitch, 151);
  }
}

TEST(OnlinePlayback, AJumpIsNotInterpolated) {
  OnlinePlayback playback(2);
  playback.receive(pose(10, 10, 10));
  playback.receive(pose(11, 11, 10));  // 2000 units in one update
  playback.receive(pose(13, 20, 10));
  // Between 11 and 13 the player moves 9 in x, too far to be walking, so the earlier position is
  // held while the update number still reads 12.
  EXPECT_EQ(playback.pose_at(12)->x, 11.0f);
  EXPECT_EQ(playback.pose_at(12)->update, 12u);
}

TEST(OnlineStride, TheWalkShowsWithMovementAndFadesWhenStill) {
  qv::ext::OnlineStride stride{0.5f, 0.8f, 0};
  const OnlinePose here = pose(1, 10, 10);
  // One whole unit of position is 2000 world units, too far for a single update, so the walk is
  // dropped at once and the phase is left alone.
  stride = qv::ext::online_stride_step(stride, here, pose(2, 11, 10));
  EXPECT_EQ(stride.weight, 0.0f);
  EXPECT_EQ(stride.phase, 0.5f);

  stride = {0.9f, 0.0f, 0};
  // A full stride is 1700 units and the weight is full at 300 units per update. Here 85 / 1700
  // adds 0.05 to the phase, and 85 / 300 gives a weight of about 0.28.
  stride = qv::ext::online_stride_step(stride, here, pose(2, 10, 10.0425f));  // 85 units ahead
  EXPECT_NEAR(stride.phase, 0.95f, 1e-3);
  EXPECT_NEAR(stride.weight, 85.0f / 300, 1e-3);
  stride = qv::ext::online_stride_step(stride, here, pose(2, 10, 9.9f));  // 200 units back
  EXPECT_NEAR(stride.phase, 0.95f - 200.0f / 1700, 1e-3);

  stride = {0.3f, 0.8f, 0};
  std::vector<float> weights;
  for (int i = 0; i < 4; ++i) {
    stride = qv::ext::online_stride_step(stride, here, here);
    weights.push_back(stride.weight);
  }
  // Two still updates keep the weight, so a short gap in movement does not interrupt the walk;
  // after that it halves each time. The phase stays where it stopped.
  EXPECT_EQ(weights, (std::vector<float>{0.8f, 0.8f, 0.4f, 0.2f}));
  EXPECT_EQ(stride.phase, 0.3f);
}
}  // namespace
