// tests/game/actors/animation_cache_test.cpp: asset slots, model archives and the twelve cached morphs.
#include "src/game/actors/animation_cache.h"

#include <string>

#include <gtest/gtest.h>

#include "src/game/resources/asset_registry.h"
#include "src/game/render/render.h"
#include "tests/support/asset_builder.h"
#include "tests/support/tmd_builder.h"

namespace {
// Four vertices at x 0, 100, 200, 300; clip 0: keyframe 0 (duration 10, morph 0 moves vertex 1 by
// y +40, rests toward morph 1) then keyframe 1 (duration 10, reversed, rests toward morph 1).
std::string animated_asset() {
  // The two morphs touch different vertices and axes, so each shows on its own: morph 0 starts at
  // vertex 1 and moves y, morph 1 starts at vertex 2 and adds 1000 to z. Vertex 3 is in neither.
  qvtest::TmdObjectSpec object;
  for (int i = 0; i < 4; ++i) object.vertices.push_back({static_cast<std::int16_t>(i * 100), 0, 0, 0});
  return qvtest::make_asset(qvtest::make_tmd({object}), {{{{0, 10, 1, {0}}, {1, 10, 1, {}}}}},
                            {{1, {{0, 40, 0}}}, {2, {{0, 0, 1000}}}});
}

class AnimationCache : public testing::Test {
 protected:
  void SetUp() override {
    render_reset_module_state();
    asset_registry_reset_module_state();
    animation_cache_reset();
    asset_registry_set(3, asset.data(), asset.size());
  }
  void TearDown() override { animation_cache_release_all(); }
  const SVECTOR& drawn(int i) const { return tmd_vertex_source.vertices[i]; }

  qvtest::AlignedBytes asset{animated_asset()};
};

// Both keyframes last 10. In the first, the rest morph grows with the phase: at 5, z is 1000 * 5 /
// 10 = 500 while y keeps its full 40. The second has no morph of its own, so y drops to 0, and
// being reversed it starts at full rest: 1000 at phase 10, 500 at phase 15. Phases 20 and 500 are
// at or past the end (10 + 10) and both give 1000.
TEST_F(AnimationCache, KeyframesBlendTowardTheirRestMorph) {
  QvAnimationCacheRecord* owner = nullptr;
  struct Case {
    std::uint16_t phase;
    std::int16_t y1, z2;
  } cases[] = {{0, 40, 0}, {5, 40, 500}, {10, 0, 1000}, {15, 0, 500}, {20, 0, 1000}, {500, 0, 1000}};
  for (const Case& c : cases) {
    ASSERT_TRUE(render_bind_instance_vertices(&owner, 3, 0, c.phase, 4));
    EXPECT_EQ(drawn(1).vy, c.y1) << c.phase;
    EXPECT_EQ(drawn(2).vz, c.z2) << c.phase;
    EXPECT_EQ(drawn(3).vx, 300);
  }
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->keyframe_index, 1);  // past the clip's end: the last keyframe
  EXPECT_EQ(tmd_vertex_source.count, 4u);
}

TEST_F(AnimationCache, TwelveRecordsThenRefused) {
  QvAnimationCacheRecord* owners[13] = {};
  // Binding fills a null owner with the lowest free record. The thirteenth request finds none
  // left, returns false and leaves its owner null, so the result has to be checked before drawing.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(render_bind_instance_vertices(&owners[i], 3, 0, 0, 4));
  EXPECT_FALSE(render_bind_instance_vertices(&owners[12], 3, 0, 0, 4));
  EXPECT_EQ(owners[12], nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(owners[i], &animation_cache_records[i]);

  // Marking makes the held records stale, and a bind afterwards makes its own record live again.
  // The release then takes back records 1 to 11 and spares record 0, so the next new owner gets
  // record 1.
  animation_cache_mark_stale();
  ASSERT_TRUE(render_bind_instance_vertices(&owners[0], 3, 0, 15, 4));  // drawn again this frame
  animation_cache_release_stale();
  EXPECT_EQ(owners[0], &animation_cache_records[0]);
  for (int i = 1; i < 12; ++i) EXPECT_EQ(owners[i], nullptr);  // releasing clears the owner
  EXPECT_TRUE(render_bind_instance_vertices(&owners[12], 3, 0, 0, 4));
  EXPECT_EQ(owners[12], &animation_cache_records[1]);
}

// A busy record with no owner (written from outside) is released without storing through it.
TEST_F(AnimationCache, ABusyRecordWithoutAnOwnerIsReleased) {
  QvAnimationCacheRecord& record = animation_cache_records[5];
  record.state = QV_ANIMATION_CACHE_LIVE;
  record.owner_slot = nullptr;
  animation_cache_release_all();
  EXPECT_EQ(record.state, QV_ANIMATION_CACHE_FREE);
  record.state = QV_ANIMATION_CACHE_STALE;
  animation_cache_release_stale();
  EXPECT_EQ(record.state, QV_ANIMATION_CACHE_FREE);
}

TEST_F(AnimationCache, NoClipDrawsTheModelPose) {
  QvAnimationCacheRecord* owner = nullptr;
  ASSERT_TRUE(render_bind_instance_vertices(&owner, 3, 0, 0, 4));
  // Binding without a clip succeeds but holds no record: the one taken by the bind before is given
  // back. Vertex 1 stood at y 40 under clip 0 and must return to the model's 0.
  ASSERT_TRUE(render_bind_instance_vertices(&owner, 3, QV_ANIMATION_CLIP_NONE, 0, 4));
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(drawn(1).vy, 0);
  EXPECT_DEATH(render_bind_instance_vertices(&owner, 3, 1, 0, 4), "Animation clip index exceeds its resource.");
  EXPECT_DEATH(render_bind_instance_vertices(&owner, 3, 0, 0, 3), "Animation vertex count differs from its model.");
  EXPECT_DEATH(render_bind_instance_vertices(&owner, 4, 0, 0, 4), "Unregistered model asset");
}

TEST_F(AnimationCache, ArchivesAndFloorClearing) {
  const std::string one = animated_asset();
  const qvtest::AlignedBytes archive(qvtest::make_model_archive({one, one}));
  // Two models loaded from slot 10 fill slots 10 and 11; slot 12 stays empty.
  asset_registry_load_tmd_archive(10, archive.data(), archive.size());
  asset_registry_set(QV_ASSET_SLOT_COMMON, asset.data(), asset.size());
  EXPECT_NE(game_graphics_runtime.asset_registry_tmds[11].data, nullptr);
  EXPECT_EQ(game_graphics_runtime.asset_registry_tmds[12].data, nullptr);
  QvAnimationCacheRecord* owner = nullptr;
  ASSERT_TRUE(render_bind_instance_vertices(&owner, 11, 0, 0, 4));
  // Clearing must release cached records along with the slots, as the owner bound to slot 11
  // shows. Slot 3 goes too, though it was set singly and not from an archive.
  asset_registry_clear_floor();
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(game_graphics_runtime.asset_registry_tmds[11].data, nullptr);
  EXPECT_EQ(game_graphics_runtime.asset_registry_tmds[3].data, nullptr);
  asset_registry_select(QV_ASSET_SLOT_COMMON);  // the session's slots stay

  // Eleven models from slot 10 would reach slot 20, outside the bank that starts at 10.
  const qvtest::AlignedBytes eleven(qvtest::make_model_archive({one}, 11));
  EXPECT_DEATH(asset_registry_load_tmd_archive(10, eleven.data(), eleven.size()), "Model archive exceeds its asset bank");
  EXPECT_DEATH(asset_registry_load_tmd_archive(20, archive.data(), archive.size()), "Invalid model archive bank");
  EXPECT_DEATH(asset_registry_load_tmd_archive(0, archive.data(), 3), "Truncated model archive header");
  EXPECT_DEATH(asset_registry_set(48, asset.data(), asset.size()), "Invalid model asset header");
  EXPECT_DEATH(asset_registry_set(5, asset.data(), 19), "Cannot decode model animation resource.");
}
}  // namespace
