// tests/renderer/view_smoothing_test.cpp: the view of pictures drawn between two game updates.
#include "port/renderer/view_smoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {
// Times in these tests are in nanoseconds, so this is one millisecond.
constexpr std::uint64_t MS = 1'000'000;

// Yaw counts 4096 to a full turn, and the yaw test below depends on the wrap at that number.
qv::CameraPose pose(std::int32_t x, std::int16_t yaw = 0) {
  return {{x, 0, 0, 0}, {0, yaw, 0, 0}, {160, 120, 200, 11000}, {}};
}

TEST(ViewSmoothing, BlendsBetweenCloseUpdatesAndSnapsOtherwise) {
  qv::ViewSmoothing smoothing;
  smoothing.take_update(pose(0), {}, {}, 1000 * MS);
  // The updates lie 67 ms apart, and the view takes the same time after the second one to move
  // from x 0 to 100. At 33.5 ms it is half way: x is 50 and a carry of 0.5 is still to go.
  smoothing.take_update(pose(100), {}, {}, 1067 * MS);
  qv::SmoothedView half = smoothing.view_at(1067 * MS + 33'500'000, {});
  EXPECT_NEAR(half.eye[0], 50.0f, 1e-3);
  EXPECT_NEAR(half.carry, 0.5f, 1e-6);
  EXPECT_TRUE(half.carrying);
  const qv::SmoothedView late = smoothing.view_at(2000 * MS, {});
  EXPECT_EQ(late.eye[0], 100.0f);
  EXPECT_EQ(late.carry, 0.0f);

  // A blend would still be near x 100 at the very moment of this update, so reading 5100 there
  // shows that the jump of 5000 was not blended.
  smoothing.take_update(pose(5100), {}, {}, 1134 * MS);  // a teleport
  EXPECT_EQ(smoothing.view_at(1134 * MS, {}).eye[0], 5100.0f);
  EXPECT_EQ(smoothing.view_at(1134 * MS, {}).carry, 0.0f);

  smoothing.take_update(pose(5150), {}, {}, 1334 * MS);  // 0.2 s later: snaps, 50 ms
  EXPECT_EQ(smoothing.view_at(1334 * MS, {}).carry, 0.0f);
  // The interval is now 16 ms, so 8 ms after this update half of the move is left.
  smoothing.take_update(pose(5200), {}, {}, 1350 * MS);
  EXPECT_NEAR(smoothing.view_at(1358 * MS, {}).carry, 0.5f, 1e-6);  // at least 16 ms
}

TEST(ViewSmoothing, YawBlendsTheShortWayRound) {
  qv::ViewSmoothing smoothing;
  // From 4000 up to 4096 + 100 is a turn of 196, half way at 4098. The long way round would pass
  // through 2050 instead.
  smoothing.take_update(pose(0, 4000), {}, {}, 0);
  smoothing.take_update(pose(0, 100), {}, {}, 50 * MS);
  const qv::SmoothedView view = smoothing.view_at(75 * MS, {});
  const qv::Matrix3 through = qv::exact_view_rotation({0, 4098, 0, 0});
  EXPECT_NEAR(view.rotation[6], through[2], 1e-6);  // row 0, column 2
}

TEST(ViewSmoothing, ModelPartsBlendAndWorldPointsProject) {
  qv::ModelMove move{};
  const float previous[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1000};
  const float current[12] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 1000};  // half a turn about y
  std::copy(previous, previous + 12, move.previous);
  std::copy(current, current + 12, move.current);
  const qv::CarriedPart parts[1] = {move};
  qv::ViewSmoothing smoothing;
  smoothing.take_update(pose(0), {}, {}, 0);
  smoothing.take_update(pose(0), {}, parts, 50 * MS);
  const qv::SmoothedView view = smoothing.view_at(75 * MS, {});
  // One part yields two motions, and the part's own is at index 1.
  ASSERT_EQ(view.motions.size(), 2u);
  EXPECT_NEAR(std::abs(view.motions[1].m[0]), 0.0, 1e-5);  // a quarter turn half way
  EXPECT_NEAR(view.motions[1].m[11], 1000.0, 1e-3);

  const qv::Matrix34 turned = {0, 0, 1, 5, 0, 1, 0, 6, -1, 0, 0, 7};
  const qv::ModelTransform t = qv::split_transform(turned);
  const qv::ModelTransform same = qv::split_transform({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
  // The angle is in radians, and the offset (5, 6, 7) does not count towards it.
  EXPECT_NEAR(qv::turn_between(t, same), std::numbers::pi / 2, 1e-9);
  const qv::Matrix34 back = qv::blend_transforms(t, t, 0.3);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(back[i], turned[i], 1e-9) << i;

  qv::PictureCamera camera;
  camera.present = true;
  EXPECT_FALSE(qv::world_to_picture(camera, {0, 0, -1}));
  // 50 x 200 / 1000 + 160 = 170, and -20 x 200 / 1000 + 120 = 116.
  const auto point = qv::world_to_picture(camera, {50, -20, 1000});
  ASSERT_TRUE(point);
  EXPECT_NEAR((*point)[0], 170.0, 1e-9);
  EXPECT_NEAR((*point)[1], 116.0, 1e-9);
}
}  // namespace
