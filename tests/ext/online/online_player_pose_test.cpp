// tests/ext/online/online_player_pose_test.cpp: a remote knight breathes out of step with others, turns
// only its head to look up and down, and stands its joints on the ground where it is.
#include "port/ext/online/online_player_pose.h"

#include <numbers>

#include <gtest/gtest.h>

namespace {
qv::OnlineKnightLook standing(std::int32_t peer, std::uint64_t now_ms) {
  return {peer, std::numbers::pi_v<float>, 0, 0.0f, 0.0f, now_ms};
}

TEST(OnlineKnightPose, StandingKnightsBreatheOnAPerPeerBeat) {
  struct Case {
    std::int32_t peer;
    std::uint64_t now_ms;
    std::int16_t torso;
  };
  const Case cases[] = {{0, 0, 0}, {0, 3600, 0}, {1, 0, 8}, {0, 900, 9}, {0, 2700, -9}};
  for (const Case& c : cases) {
    EXPECT_EQ(qv::online_knight_pose(standing(c.peer, c.now_ms)).local[1].vx, c.torso)
        << c.peer << " at " << c.now_ms;
  }
  // A walking knight does not sway.
  qv::OnlineKnightLook walking = standing(1, 0);
  walking.stride = 1.0f;
  EXPECT_EQ(qv::online_knight_pose(walking).local[1].vx, 0);
}

TEST(OnlineKnightPose, OnlyTheHeadPitchesAndOnlyAsFarAs683) {
  for (const auto& [pitch, head] : {std::pair{2000, 683}, {-2000, -683}, {300, 300}}) {
    qv::OnlineKnightLook look = standing(0, 0);
    look.pitch = static_cast<std::int16_t>(pitch);
    const qv::OnlineKnightPose pose = qv::online_knight_pose(look);
    EXPECT_EQ(pose.local[2].vx, head);
    EXPECT_EQ(pose.local[0].vx, 0);
    EXPECT_EQ(pose.local[1].vx, 0);
  }
}

TEST(OnlineKnightPose, JointsStandOnTheGroundWhereThePlayerIs) {
  const qv::OnlineKnightPose pose = qv::online_knight_pose(standing(0, 0));
  qv::OnlinePlayerPlacement places[qv::ONLINE_KNIGHT_JOINTS];
  qv::online_knight_place(pose, 1.5f, 2.25f, -100, places);
  EXPECT_EQ(places[0].translation.vx, 3000);
  EXPECT_EQ(places[0].translation.vz, 4500);
  EXPECT_EQ(places[0].translation.vy, -100 - pose.height - 960);
  EXPECT_EQ(places[1].translation.vy, places[0].translation.vy - 120);  // the torso sits on the hips
  EXPECT_EQ(places[1].translation.vx, 3000);
  // The thighs hang from the hips either side, and the shins reach nearly down to the ground.
  EXPECT_LT(places[7].translation.vx, 3000);
  EXPECT_GT(places[9].translation.vx, 3000);
  EXPECT_GT(places[8].translation.vy, -100 - 600);
  EXPECT_LT(places[8].translation.vy, -100);
}
}  // namespace
