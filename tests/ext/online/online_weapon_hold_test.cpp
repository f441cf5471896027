// tests/ext/online/online_weapon_hold_test.cpp: the hold found on small synthetic meshes, the swing's
// weight, and an arm that stays at rest without a swing.
#include "port/ext/online/online_weapon_hold.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {
using qv::OnlineModelFace;
using qv::OnlineRotation;

const OnlineRotation IDENTITY = {qv::OnlineVector{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// An arm stick along z (0..3) reaching from 600 to 1000, and a small weapon part (4..7).
std::vector<SVECTOR> arm_and_weapon() {
  return {{0, 0, 600, 0}, {0, 0, 1000, 0}, {10, 0, 1000, 0}, {-10, 0, 1000, 0},
          {0, 0, 0, 0},   {100, 0, 0, 0},  {0, 200, 0, 0},   {0, 0, 50, 0}};
}
// Faces that share a vertex belong to one part: the first two share 0 and 1, the last two 4 and 5.
// The number after the indices says how many of them count, so the fourth index, 0, is filler; if
// it counted, it would tie the weapon to the arm.
const std::vector<OnlineModelFace> TWO_PARTS = {
    {{0, 1, 2, 0}, 3}, {{0, 1, 3, 0}, 3}, {{4, 5, 6, 0}, 3}, {{4, 5, 7, 0}, 3}};

void expect_rotation_near(const OnlineRotation& a, const OnlineRotation& b) {
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(a[r].x, b[r].x, 1e-4);
    EXPECT_NEAR(a[r].y, b[r].y, 1e-4);
    EXPECT_NEAR(a[r].z, b[r].z, 1e-4);
  }
}

TEST(OnlineWeaponHold, TheArmPartIsFoundAndTheGripIsItsEndNearTheWeapon) {
  const std::vector<SVECTOR> mesh = arm_and_weapon();
  const auto hold = qv::online_weapon_hold(mesh, TWO_PARTS, IDENTITY);
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->arm_vertices, (std::vector<std::uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(hold->grip_point.vx, 0);
  EXPECT_EQ(hold->grip_point.vy, 0);
  // The stick ends at z 600 and z 1000, and the weapon lies between 0 and 50, so the end at 600 is
  // the grip.
  EXPECT_EQ(hold->grip_point.vz, 600);
  // The weapon's four vertices average to (25, 50, 12.5). Vertex 6 is about 153 away from that
  // point and vertex 5, the next, about 91.
  EXPECT_EQ(hold->anchors[0], 6);  // farthest from the weapon's centre
  EXPECT_EQ(hold->anchors[1], 5);  // farthest from anchor 0
  // The offset runs from anchor 0 to the grip: (0, 0, 600) less (0, 200, 0) gives (0, -200, 600).
  EXPECT_NEAR(hold->grip_offset.z, 600, 1e-3);
  EXPECT_NEAR(hold->grip_offset.y, -200, 1e-3);
}

TEST(OnlineWeaponHold, MeshesWithoutAHoldGiveNone) {
  struct Case {
    const char* what;
    std::vector<SVECTOR> mesh;
    std::vector<OnlineModelFace> faces;
  };
  std::vector<OnlineModelFace> joined = TWO_PARTS;
  // This face uses arm vertex 3 together with weapon vertices 4 and 5, which leaves a single part
  // and so no arm to tell apart.
  joined.push_back({{3, 4, 5, 0}, 3});
  // Index 8 is one past the eight vertices. In the last case vertices 3 and 4 share a position, so
  // the weapon has only two distinct points, too few to fix a rotation.
  const Case cases[] = {
      {"one connected mesh", arm_and_weapon(), joined},
      {"a face past the vertices", arm_and_weapon(), {{{0, 1, 8, 0}, 3}}},
      {"a face of two vertices", arm_and_weapon(), {{{0, 1, 2, 0}, 2}}},
      {"no vertices", {}, {}},
      {"two anchors on one spot",
       {{0, 0, 600, 0}, {0, 0, 1000, 0}, {0, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}},
       {{{0, 1, 1, 0}, 3}, {{2, 3, 4, 0}, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(qv::online_weapon_hold(c.mesh, c.faces, IDENTITY)) << c.what;
  }
}

TEST(OnlineWeaponHold, WithoutASwingTheArmStaysAtRest) {
  const std::vector<SVECTOR> mesh = arm_and_weapon();
  const auto hold = qv::online_weapon_hold(mesh, TWO_PARTS, IDENTITY);
  ASSERT_TRUE(hold);
  // A quarter turn about x, unlike the forearm's identity, so a mix-up of the two arm rotations
  // would show.
  const OnlineRotation bent = {qv::OnlineVector{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
  const qv::OnlineWeaponArm rest = qv::online_weapon_arm_at_rest(*hold, bent, IDENTITY);
  const SVECTOR anchors[3] = {mesh[hold->anchors[0]], mesh[hold->anchors[1]], mesh[hold->anchors[2]]};
  // The anchors are the mesh's own unmoved vertices. At weight 0 they have no say and the rest
  // pose comes back; at weight 1 the weapon follows the turn they show, which is none.
  const qv::OnlineWeaponArm still = qv::online_weapon_arm_swinging(*hold, rest, anchors, 0.0f);
  expect_rotation_near(still.upper_arm, bent);
  expect_rotation_near(still.forearm, IDENTITY);
  expect_rotation_near(still.weapon, hold->rest_weapon_rotation);
  const qv::OnlineWeaponArm full = qv::online_weapon_arm_swinging(*hold, rest, anchors, 1.0f);
  expect_rotation_near(full.weapon, IDENTITY);  // the weapon has not turned since the rest pose
}

TEST(OnlineWeaponHold, TheSwingWeightRisesAndFallsOverTheSwing) {
  const std::pair<std::int16_t, float> cases[] = {
      {-1, 0.0f}, {0, 0.0f}, {300, 0.5f}, {600, 1.0f}, {2048, 1.0f}, {3496, 1.0f}, {4095, 1.0f / 600}};
  for (const auto& [phase, weight] : cases) {
    EXPECT_FLOAT_EQ(qv::online_attack_weight(phase), weight) << phase;
  }
}

TEST(OnlineWeaponHold, RotationsGoToFixedPointAndBack) {
  // In fixed point 4096 stands for 1, so this is a quarter turn about z and survives the trip
  // exactly. The translation 7, 8, 9 is not part of a rotation and comes back as zero.
  const MATRIX turn{{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}, {7, 8, 9}};
  const MATRIX back = qv::online_matrix(qv::online_compose(qv::online_rotation(turn), IDENTITY));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.m[r][c], turn.m[r][c]);
  EXPECT_EQ(back.t[0], 0);
}
}  // namespace
