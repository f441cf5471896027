// tests/ext/online/online_room_test.cpp: the room's peers outside a session: the pose playback's delay for
// each world update length, the three effects slots handed out and freed, and state packets sorted
// into floor frames and poses, with undecodable poses counted.
#include "port/ext/online/online_room.h"

#include <gtest/gtest.h>

#include "port/ext/coop/wire/refusals.h"

namespace {
using namespace qv::ext;

TEST(OnlineRoom, PlaybackDelayCoversAHundredMilliseconds) {
  const std::pair<unsigned, std::uint32_t> cases[] = {{4, 2}, {2, 4}, {5, 2}, {1, 7}, {3, 2}};
  for (const auto& [vblanks, delay] : cases) EXPECT_EQ(online_playback_delay(vblanks), delay) << vblanks;
}

TEST(OnlineRoom, AFourthPeerGetsNoEffectsSlotUntilOneIsFreed) {
  online_room_reset();
  for (std::uint64_t peer : {40u, 10u, 30u, 20u}) online_peer_here(peer);
  EXPECT_EQ(online_peer_effects_slot(40), 0);
  EXPECT_EQ(online_peer_effects_slot(10), 1);
  EXPECT_EQ(online_peer_effects_slot(30), 2);
  EXPECT_EQ(online_peer_effects_slot(20), std::nullopt);
  EXPECT_EQ(online_peer_ids(), (std::vector<std::uint64_t>{10, 20, 30, 40}));
  online_peer_gone(10);
  online_peer_here(50);
  EXPECT_EQ(online_peer_effects_slot(50), 1);
  EXPECT_FALSE(online_peer_known(10));
  online_room_reset();
  EXPECT_TRUE(online_peer_ids().empty());
}

TEST(OnlineRoom, StatePacketsAreFramesOrPosesAndBadPosesAreCounted) {
  online_room_reset();
  coop_refused_forget();
  online_peer_here(7);
  const std::vector<std::uint8_t> frame{0xF1, 1, 0, 0, 0, 0, 0, 1, 0};
  online_peer_state(7, frame);  // not watching: no frame is taken, and it is no pose
  EXPECT_EQ(coop_refused_count(CoopRefusal::Pose), 0u);
  online_peer_state(7, std::vector<std::uint8_t>(33, 6));
  EXPECT_EQ(coop_refused_count(CoopRefusal::Pose), 1u);
  OnlinePose pose;
  pose.floor = 2;
  pose.x = 3.5f;
  online_peer_state(7, online_pose_encode(pose));
  online_peer_state(8, std::vector<std::uint8_t>(33, 6));  // an unknown peer is not counted
  EXPECT_EQ(coop_refused_count(CoopRefusal::Pose), 1u);
  EXPECT_TRUE(online_room_poses().empty());  // a pose shows only once a world update steps it
  online_room_reset();
}
}  // namespace
