// port/ext/online/online_weapon_hold.h: how a remote knight holds a first-person weapon model: the arm and
// weapon parts found by geometry, the grip, and the swing turned into arm rotations.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/lib/console_types.h"

namespace qv {
struct OnlineVector {
  float x, y, z;
};
using OnlineRotation = std::array<OnlineVector, 3>;  // rows; applied by dotting each row

struct OnlineModelFace {
  std::uint16_t vertices[4];
  std::uint8_t count;  // 3 or 4
};

struct OnlineWeaponHold {
  OnlineRotation weapon_rotation;       // the first-person weapon's orientation
  std::uint16_t anchors[3];             // vertices of the weapon part
  OnlineRotation rest_anchor_frame;
  OnlineVector grip_offset;             // anchor 0 to the grip, turned by the weapon rotation
  SVECTOR grip_point;                   // model units, unturned
  OnlineRotation rest_weapon_rotation;
  std::vector<std::uint16_t> arm_vertices;
};

struct OnlineWeaponArm {
  OnlineRotation upper_arm, forearm, weapon;
};

// Nothing when the mesh is malformed, has no separate arm part, or its anchors do not span a frame.
std::optional<OnlineWeaponHold> online_weapon_hold(std::span<const SVECTOR> vertices,
                                                   std::span<const OnlineModelFace> faces,
                                                   const OnlineRotation& weapon_rotation);
OnlineWeaponArm online_weapon_arm_at_rest(const OnlineWeaponHold& hold, const OnlineRotation& upper_arm,
                                          const OnlineRotation& forearm);
// `anchors_now`: the hold's three anchor vertices in the current swing sample; weight 0 to 1.
OnlineWeaponArm online_weapon_arm_swinging(const OnlineWeaponHold& hold, const OnlineWeaponArm& rest,
                                           std::span<const SVECTOR, 3> anchors_now, float weight);
float online_attack_weight(std::int16_t phase);  // 0 outside a swing, 1 in its middle
OnlineRotation online_rotation(const MATRIX& matrix);
MATRIX online_matrix(const OnlineRotation& rotation);
OnlineRotation online_compose(const OnlineRotation& a, const OnlineRotation& b);
}  // namespace qv
