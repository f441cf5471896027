// port/ext/online/online_player_pose.cpp: how a remote knight stands, breathes and walks: the joint
// rotations, their chain, the feet on the ground and each part's place in the world.
#include "port/ext/online/online_player_pose.h"

#include <algorithm>
#include <cmath>

#include "src/lib/fixed_math.h"

namespace qv {
namespace {
// Turns a player's facing, pitch and walk phase into joint rotations, then into world placements.
// The pose comes first: walking and standing angles are mixed by stride, chained from parent to
// child, and used to find how far the lower foot reaches. Placement then takes that pose and needs
// its height to set the hips above the ground. Both steps rely on parents standing before their
// children in the joint table.
struct GaitKey {
  std::int16_t phase, hip, knee;
};
// One leg's walk over a cycle of 4096.
constexpr GaitKey online_player_gait[4] = {{0, -250, 159}, {1024, 478, 569}, {2048, 341, 137}, {3072, 46, 182}};
// These repeat the joint table: hip at -940, knee at -525, foot at 0.
constexpr int THIGH = 415, SHIN = 525, HIP_HEIGHT = -940;
constexpr double YAW_UNITS_PER_RADIAN = 651.8986;

struct GaitAt {
  int hip, knee;
};
// Expects q from 0 to 4095; the last key runs on to the first at 4096. For q = 512, t is 2048, so
// hip is 364 - 250 = 114 and knee is 205 + 159 = 364.
GaitAt gait_at(int q) {
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (online_player_gait[i].phase <= q) k = i;
  }
  const GaitKey& key = online_player_gait[k];
  const GaitKey& next = online_player_gait[(k + 1) % 4];
  const int end = k == 3 ? 4096 : next.phase;
  const int t = (q - key.phase) * 4096 / (end - key.phase);
  return {((next.hip - key.hip) * t >> 12) + key.hip, ((next.knee - key.knee) * t >> 12) + key.knee};
}

SVECTOR angles(int x, int y, int z) {
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z), 0};
}

int leg_reach(int hip, int knee) {
  return (angle_cosine(hip) * THIGH + angle_cosine(hip - knee) * SHIN) >> 12;
}
}  // namespace

OnlineKnightPose online_knight_pose(const OnlineKnightLook& look) {
  const int s = std::clamp(static_cast<int>(std::lroundf(look.stride * 4096)), 0, 4096);
  const int w = 4096 - s;
  // One breath lasts 3600 ms, so 1800 gives 2048, half a turn. The product can pass 32 bits.
  const std::int64_t breath = (static_cast<std::int64_t>(look.now_ms % 3600) * 2386093) >> 21;
  const int v = angle_sine(static_cast<int>((std::int64_t(look.peer) * 997 + breath) & 4095));
  const int b = ((v * 17 >> 12) * w) >> 12;

  const int p = static_cast<int>(std::lroundf(look.gait * 4096)) & 4095;
  // Flipping bit 2048 moves half a cycle on, so the legs alternate.
  const GaitAt one = gait_at(p), two = gait_at(p ^ 2048);
  // The walk is weighted by s and the standing stance by w. At stride 0 this leaves h1 = -80, k1 =
  // 102, a2 = 102 and k2 = 148.
  const int a1 = one.hip * s >> 12;
  const int k1 = (one.knee * s >> 12) + (w * 102 >> 12);
  const int a2 = (two.hip * s >> 12) + (w * 102 >> 12);
  const int k2 = (two.knee * s >> 12) + (w * 148 >> 12);
  const int h1 = a1 + ((w * -1280) >> 16);

  OnlineKnightPose pose{};
  SVECTOR* local = pose.local;
  local[0] = angles(0, 0, 0);
  local[1] = angles(((v * 9 >> 12) * w) >> 12, 0, 0);
  local[2] = angles(std::clamp<int>(look.pitch, -683, 683), 0, 0);
  local[3] = angles(-205 - b, 0, 102);
  local[4] = angles(-774, 0, 0);
  // 114 is the middle of the hip range -250 to 478, so at full stride the left arm swings 145
  // either way, in step with the right leg.
  local[5] = angles(-(2 * (a1 - (s * 114 >> 12))) / 5 - (w * 91 >> 12) - b, 0, -(w * 80 >> 12));
  local[6] = angles(-((s * 137 >> 12) + (w * 341 >> 12)), 0, 0);
  local[7] = angles(-h1, 0, w * 68 >> 12);
  local[8] = angles(k1, 0, 0);
  local[9] = angles(-a2, 0, -(w * 68 >> 12));
  local[10] = angles(k2, 0, 0);
  local[11] = local[12] = angles(0, 0, 0);

  const auto joints = online_player_model_joints();
  for (int j = 0; j < ONLINE_KNIGHT_JOINTS; ++j) {
    MATRIX own{};
    matrix_set_rotation_xyz(local[j], own);
    if (joints[j].parent < 0) {
      pose.chain[j] = own;
    } else {
      matrix_multiply_rotation(pose.chain[joints[j].parent], own, pose.chain[j]);
    }
  }
  // The leg that reaches lower decides. A reach of 900 gives -40, which placement turns into hips
  // 40 lower, so that foot still meets the ground.
  pose.height = HIP_HEIGHT + std::max(leg_reach(h1, k1), leg_reach(a2, k2));
  const int yaw = (2048 - static_cast<int>(std::lroundf(look.angle * YAW_UNITS_PER_RADIAN))) & 4095;
  matrix_set_rotation_xyz(angles(0, yaw, 0), pose.body);
  return pose;
}

void online_knight_place(const OnlineKnightPose& pose, float x, float z, std::int32_t ground,
                         OnlinePlayerPlacement (&out)[ONLINE_KNIGHT_JOINTS]) {
  const auto joints = online_player_model_joints();
  for (int j = 0; j < ONLINE_KNIGHT_JOINTS; ++j) {
    OnlinePlayerPlacement& place = out[j];
    matrix_multiply_rotation(pose.body, pose.chain[j], place.rotation);
    const int parent = joints[j].parent;
    if (parent < 0) {
      const VECTOR pivot = matrix_apply_rotation(pose.body, {joints[j].x, joints[j].y, joints[j].z, 0});
      place.translation = {static_cast<std::int32_t>(x * 2000) + pivot.vx, ground - pose.height + pivot.vy,
                           static_cast<std::int32_t>(z * 2000) + pivot.vz, 0};
      continue;
    }
    // Pivots are absolute, so the difference is the bone from the parent: for joint 1, -1080 + 960
    // = -120 in y.
    const SVECTOR offset = {static_cast<std::int16_t>(joints[j].x - joints[parent].x),
                            static_cast<std::int16_t>(joints[j].y - joints[parent].y),
                            static_cast<std::int16_t>(joints[j].z - joints[parent].z), 0};
    const VECTOR turned = matrix_apply_rotation(out[parent].rotation, offset);
    const VECTOR& base = out[parent].translation;
    place.translation = {base.vx + turned.vx, base.vy + turned.vy, base.vz + turned.vz, 0};
  }
}
}  // namespace qv
