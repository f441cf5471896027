// port/ext/online/online_weapon_hold.cpp: how a remote knight holds a first-person weapon model: the arm
// and weapon parts found by geometry, the grip, and the swing turned into arm rotations.
#include "port/ext/online/online_weapon_hold.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace qv {
namespace {
using V = OnlineVector;
using R = OnlineRotation;

// Works out from a first-person weapon model where its arm ends and how the weapon sits there,
// then turns the model's moving vertices into rotations for a remote knight's arm.
// online_weapon_hold runs once per model and stores three anchor vertices, the grip and the rest
// rotations. online_weapon_arm_swinging compares the anchors' present places with that rest frame
// and blends from the resting arm by a weight, such as the one online_attack_weight gives.
// Rotations are stored as three rows and applied to column vectors.
V add(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V scale(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V a) { return std::sqrt(dot(a, a)); }
V unit(V a) { return scale(a, 1.0f / length(a)); }  // a zero vector gives non-finite values
V of(const SVECTOR& s) { return {float(s.vx), float(s.vy), float(s.vz)}; }
V apply(const R& r, V v) { return {dot(r[0], v), dot(r[1], v), dot(r[2], v)}; }
R identity() { return {V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}}; }
float at(const R& r, int row, int column) {
  const V& v = r[row];
  return column == 0 ? v.x : column == 1 ? v.y : v.z;
}
R from_columns(V a, V b, V c) { return {V{a.x, b.x, c.x}, V{a.y, b.y, c.y}, V{a.z, b.z, c.z}}; }
// For a pure rotation the transpose is also the inverse, which is how the code below undoes a
// frame.
R transpose(const R& r) { return from_columns(r[0], r[1], r[2]); }

// The first column is u's direction, the second is what remains of v once its share along u is
// taken away, and the third is their cross product. A v parallel to u leaves nothing to normalise
// and gives non-finite values.
R basis(V u, V v) {
  const V a = unit(u);
  const V b = unit(sub(v, scale(a, dot(v, a))));
  return from_columns(a, b, cross(a, b));
}

// A frame tied to three points: first column along a0 to a1, third along the triangle's normal.
// Two such frames of the same points at different times show how the points turned. Points on one
// line have no normal and give non-finite values.
R followed_frame(const R& rotation, V a0, V a1, V a2) {
  const V p0 = apply(rotation, a0), p1 = apply(rotation, a1), p2 = apply(rotation, a2);
  const V a = unit(sub(p1, p0));
  const V n = unit(cross(a, sub(p2, p0)));
  return from_columns(a, cross(n, a), n);
}

struct Quaternion {
  float w, x, y, z;
};

// Divides by the largest component where the trace does not serve, so that s stays well away from
// zero. A half turn about x has the diagonal 1, -1, -1 and trace -1; the x branch then gets s = 4,
// x = 1 and w = 0.
Quaternion quaternion(const R& m) {
  const float trace = at(m, 0, 0) + at(m, 1, 1) + at(m, 2, 2);
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    return {s / 4, (at(m, 2, 1) - at(m, 1, 2)) / s, (at(m, 0, 2) - at(m, 2, 0)) / s,
            (at(m, 1, 0) - at(m, 0, 1)) / s};
  }
  if (at(m, 0, 0) >= at(m, 1, 1) && at(m, 0, 0) >= at(m, 2, 2)) {
    const float s = std::sqrt(1.0f + at(m, 0, 0) - at(m, 1, 1) - at(m, 2, 2)) * 2;
    return {(at(m, 2, 1) - at(m, 1, 2)) / s, s / 4, (at(m, 0, 1) + at(m, 1, 0)) / s,
            (at(m, 0, 2) + at(m, 2, 0)) / s};
  }
  if (at(m, 1, 1) >= at(m, 2, 2)) {
    const float s = std::sqrt(1.0f + at(m, 1, 1) - at(m, 0, 0) - at(m, 2, 2)) * 2;
    return {(at(m, 0, 2) - at(m, 2, 0)) / s, (at(m, 0, 1) + at(m, 1, 0)) / s, s / 4,
            (at(m, 1, 2) + at(m, 2, 1)) / s};
  }
  const float s = std::sqrt(1.0f + at(m, 2, 2) - at(m, 0, 0) - at(m, 1, 1)) * 2;
  return {(at(m, 1, 0) - at(m, 0, 1)) / s, (at(m, 0, 2) + at(m, 2, 0)) / s,
          (at(m, 1, 2) + at(m, 2, 1)) / s, s / 4};
}

// Expects a unit quaternion; slerp normalises before it calls this.
R rotation_of(const Quaternion& q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  return {V{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
          V{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
          V{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
}

R slerp(const R& a, const R& b, float t) {
  const Quaternion qa = quaternion(a);
  Quaternion qb = quaternion(b);
  float d = qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z;
  // A quaternion and its negative are the same rotation; flipping the sign takes the shorter way
  // between the two.
  if (d < 0) {
    qb = {-qb.w, -qb.x, -qb.y, -qb.z};
    d = -d;
  }
  float wa = 1 - t, wb = t;
  // Nearly equal rotations keep the linear weights, since sin(theta) would be close to zero as a
  // divisor and rounding could push d above 1, where acos fails.
  if (d < 0.9995f) {
    const float theta = std::acos(d);
    wa = std::sin((1 - t) * theta) / std::sin(theta);
    wb = std::sin(t * theta) / std::sin(theta);
  }
  Quaternion q{wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y,
               wa * qa.z + wb * qb.z};
  const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  q = {q.w / n, q.x / n, q.y / n, q.z / n};
  return rotation_of(q);
}

R about_x(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {V{1, 0, 0}, V{0, c, -s}, V{0, s, c}};
}

// The rotation taking (0, 1, 0) to the unit vector u.
R aim(V u) {
  // The cross product is the turning axis; its length is the sine of the angle, and u.y is the
  // cosine.
  const V k = cross(V{0, 1, 0}, u);
  const float s = length(k), c = u.y;
  // Straight along y there is no axis to normalise: u is either already (0, 1, 0), or opposite to
  // it and reached by a half turn about x.
  if (s < 0.000001f) return c > 0 ? identity() : about_x(std::numbers::pi_v<float>);
  const V n = scale(k, 1.0f / s);
  // Rodrigues' formula: c times the identity, s times this cross-product matrix and (1 - c) times
  // the axis's outer product.
  const R skew = {V{0, -n.z, n.y}, V{n.z, 0, -n.x}, V{-n.y, n.x, 0}};
  const float kk[3] = {n.x, n.y, n.z};
  R out{};
  for (int row = 0; row < 3; ++row) {
    const float values[3] = {
        (row == 0 ? c : 0) + s * at(skew, row, 0) + (1 - c) * kk[row] * kk[0],
        (row == 1 ? c : 0) + s * at(skew, row, 1) + (1 - c) * kk[row] * kk[1],
        (row == 2 ? c : 0) + s * at(skew, row, 2) + (1 - c) * kk[row] * kk[2]};
    out[row] = V{values[0], values[1], values[2]};
  }
  return out;
}

// The part must not be empty, as the sum is divided by its size.
V centroid(std::span<const SVECTOR> vertices, const std::vector<std::uint16_t>& part) {
  V sum{0, 0, 0};
  for (const std::uint16_t i : part) sum = add(sum, of(vertices[i]));
  return scale(sum, 1.0f / float(part.size()));
}

// The first of `part` with the largest `measure`.
template <typename Measure>
std::uint16_t farthest(const std::vector<std::uint16_t>& part, Measure measure) {
  std::uint16_t best = part.front();
  // Measures are squared or plain lengths, so -1 lets the first vertex win even at 0; ties keep
  // the earlier one.
  float best_value = -1;
  for (const std::uint16_t i : part) {
    const float value = measure(i);
    if (value > best_value) {
      best_value = value;
      best = i;
    }
  }
  return best;
}
}  // namespace

// Joins vertices that share faces into pieces, takes one piece as the arm and the rest as the
// weapon, and derives grip, anchors and rest pose from their shapes. Gives nothing for an empty or
// oversized model, a malformed face, parts too small to measure or a weapon whose anchors span no
// plane.
std::optional<OnlineWeaponHold> online_weapon_hold(std::span<const SVECTOR> vertices,
                                                   std::span<const OnlineModelFace> faces,
                                                   const OnlineRotation& weapon_rotation) {
  const std::size_t count = vertices.size();
  // Vertex numbers are stored in 16 bits from here on.
  if (count < 1 || count > 65535) return std::nullopt;
  std::vector<std::uint32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0u);
  const auto root = [&](std::uint32_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  for (const OnlineModelFace& face : faces) {
    if (face.count != 3 && face.count != 4) return std::nullopt;
    for (int k = 0; k < face.count; ++k) {
      if (face.vertices[k] >= count) return std::nullopt;
    }
    for (int k = 1; k < face.count; ++k) {
      const std::uint32_t a = root(face.vertices[0]), b = root(face.vertices[k]);
      // The lower root always becomes the parent, so links only lead downwards, cannot form a
      // loop, and end at the lowest vertex number of the piece.
      if (a < b) parent[b] = a;
      if (b < a) parent[a] = b;
    }
  }
  // After this each vertex names its piece directly, and comparing parents is enough.
  for (std::uint32_t i = 0; i < count; ++i) parent[i] = root(i);

  // The piece holding the vertex farthest from the model's origin is taken as the arm. Everything
  // else counts as weapon, even if it is several pieces.
  std::uint32_t outer = 0;
  float outer_distance = -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const float d = dot(of(vertices[i]), of(vertices[i]));
    if (d > outer_distance) {
      outer_distance = d;
      outer = i;
    }
  }
  std::vector<std::uint16_t> arm, weapon;
  for (std::uint32_t i = 0; i < count; ++i) {
    (parent[i] == parent[outer] ? arm : weapon).push_back(static_cast<std::uint16_t>(i));
  }
  // The arm needs two points for a direction, and the weapon three for its anchors.
  if (arm.size() < 2 || weapon.size() < 3) return std::nullopt;

  const V arm_centre = centroid(vertices, arm);
  const V weapon_centre = centroid(vertices, weapon);
  float cov[3][3] = {};
  for (const std::uint16_t i : arm) {
    const V d = sub(of(vertices[i]), arm_centre);
    const float e[3] = {d.x, d.y, d.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) cov[r][c] += e[r] * e[c];
  }
  const V towards = sub(weapon_centre, arm_centre);
  V axis = unit(towards);
  // Power iteration: repeated multiplication by the arm's scatter matrix turns the axis towards
  // the direction in which the arm is longest. Scale does not matter because each round
  // normalises.
  for (int round = 0; round < 24; ++round) {
    const V next{cov[0][0] * axis.x + cov[0][1] * axis.y + cov[0][2] * axis.z,
                 cov[1][0] * axis.x + cov[1][1] * axis.y + cov[1][2] * axis.z,
                 cov[2][0] * axis.x + cov[2][1] * axis.y + cov[2][2] * axis.z};
    if (length(next) > 0) axis = unit(next);
  }
  // A long axis has no preferred sign; this one must point at the weapon, or the grip would land
  // at the arm's other end.
  if (dot(axis, towards) < 0) axis = scale(axis, -1);
  float reach = 0;
  // Arm vertices lying at -40, 10 and 55 along the axis give a reach of 55, so the grip sits on
  // the axis level with the arm's last vertex.
  for (const std::uint16_t i : arm) reach = std::max(reach, dot(sub(of(vertices[i]), arm_centre), axis));
  const V grip = add(arm_centre, scale(axis, reach));

  OnlineWeaponHold hold;
  hold.weapon_rotation = weapon_rotation;
  // The anchors are chosen far apart: farthest from the centre, farthest from that one, then
  // farthest from the line through both. A wide triangle keeps small vertex errors from tilting
  // the frame much.
  const std::uint16_t a0 = farthest(weapon, [&](std::uint16_t i) {
    const V d = sub(of(vertices[i]), weapon_centre);
    return dot(d, d);
  });
  const std::uint16_t a1 = farthest(weapon, [&](std::uint16_t i) {
    const V d = sub(of(vertices[i]), of(vertices[a0]));
    return dot(d, d);
  });
  const V line = unit(sub(of(vertices[a1]), of(vertices[a0])));
  const std::uint16_t a2 = farthest(weapon, [&](std::uint16_t i) {
    return length(cross(sub(of(vertices[i]), of(vertices[a0])), line));
  });
  hold.anchors[0] = a0;
  hold.anchors[1] = a1;
  hold.anchors[2] = a2;
  hold.rest_anchor_frame =
      followed_frame(weapon_rotation, of(vertices[a0]), of(vertices[a1]), of(vertices[a2]));
  const R& f = hold.rest_anchor_frame;
  // Anchors on one line or at one point make the frame non-finite, and a NaN in the diagonal
  // carries through the sum.
  if (!std::isfinite(at(f, 0, 0) + at(f, 1, 1) + at(f, 2, 2))) return std::nullopt;
  // Kept relative to the first anchor, so a swing can turn this offset and add the anchor's new
  // place.
  hold.grip_offset = apply(weapon_rotation, sub(grip, of(vertices[a0])));
  hold.grip_point = {static_cast<std::int16_t>(std::lround(grip.x)),
                     static_cast<std::int16_t>(std::lround(grip.y)),
                     static_cast<std::int16_t>(std::lround(grip.z)), 0};
  const std::uint16_t tip = farthest(weapon, [&](std::uint16_t i) {
    const V d = sub(of(vertices[i]), grip);
    return dot(d, d);
  });
  const V tip_direction = apply(weapon_rotation, sub(of(vertices[tip]), grip));
  // Undoes the frame of the grip-to-tip direction, then applies the wanted one: at rest the tip
  // points along (0, -0.9, -1), with the model's x axis kept as near to x as that allows.
  hold.rest_weapon_rotation =
      online_compose(basis(V{0, -0.9f, -1}, V{1, 0, 0}),
                     transpose(basis(tip_direction, apply(weapon_rotation, V{1, 0, 0}))));
  hold.arm_vertices = std::move(arm);
  return hold;
}

OnlineWeaponArm online_weapon_arm_at_rest(const OnlineWeaponHold& hold, const OnlineRotation& upper_arm,
                                          const OnlineRotation& forearm) {
  return {upper_arm, forearm, hold.rest_weapon_rotation};
}

OnlineWeaponArm online_weapon_arm_swinging(const OnlineWeaponHold& hold, const OnlineWeaponArm& rest,
                                           std::span<const SVECTOR, 3> anchors_now, float weight) {
  const R now = followed_frame(hold.weapon_rotation, of(anchors_now[0]), of(anchors_now[1]),
                               of(anchors_now[2]));
  // Undoing the rest frame and applying the present one leaves just the turn the weapon has made
  // since rest.
  const R turned = online_compose(now, transpose(hold.rest_anchor_frame));
  // The grip is not an anchor, so its place is rebuilt by moving it rigidly with them.
  const V grip = add(apply(turned, hold.grip_offset), apply(hold.weapon_rotation, of(anchors_now[0])));
  OnlineWeaponArm arm;
  // The forearm's y axis is aimed from the origin at the grip. Weight 0 leaves the resting arm and
  // 1 gives the full swing.
  arm.forearm = slerp(rest.forearm, aim(unit(grip)), weight);
  // The forearm's turn about x, with its sign reversed. atan2 jumps from pi to -pi, so values
  // below -pi/4 gain a full turn: -3.0 becomes 3.283, and the upper arm does not flip as the swing
  // passes pi.
  float roll = std::atan2(-at(arm.forearm, 2, 1), at(arm.forearm, 1, 1));
  if (roll < -std::numbers::pi_v<float> / 4) roll += 2 * std::numbers::pi_v<float>;
  // The upper arm follows with 70 percent of the forearm's turn; the minus undoes the reversed
  // sign.
  arm.upper_arm = slerp(rest.upper_arm, about_x(-0.7f * roll), weight);
  arm.weapon = slerp(rest.weapon, turned, weight);
  return arm;
}

float online_attack_weight(std::int16_t phase) {
  if (phase < 0) return 0;
  // Rises over the first 600 of the phase and falls over the last 600: phase 300 gives 0.5, 2048
  // gives 1 and 3796 gives 0.5 again, so the arm leaves and rejoins its rest smoothly.
  return std::clamp(float(std::min<int>(phase, 4096 - phase)) / 600.0f, 0.0f, 1.0f);
}

// Matrix entries are fixed point, with 4096 standing for 1.0.
OnlineRotation online_rotation(const MATRIX& matrix) {
  OnlineRotation r;
  for (int row = 0; row < 3; ++row) {
    r[row] = {matrix.m[row][0] / 4096.0f, matrix.m[row][1] / 4096.0f, matrix.m[row][2] / 4096.0f};
  }
  return r;
}

// Rounds to the nearest step rather than cutting off: 0.70711 becomes 2896. The translation stays
// zero.
MATRIX online_matrix(const OnlineRotation& rotation) {
  MATRIX m{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      m.m[row][column] = static_cast<std::int16_t>(std::lroundf(at(rotation, row, column) * 4096));
  return m;
}

// The product a times b, so b acts first. Transposing b turns its columns into rows that dot can
// take.
OnlineRotation online_compose(const OnlineRotation& a, const OnlineRotation& b) {
  const R bt = transpose(b);
  return {V{dot(a[0], bt[0]), dot(a[0], bt[1]), dot(a[0], bt[2])},
          V{dot(a[1], bt[0]), dot(a[1], bt[1]), dot(a[1], bt[2])},
          V{dot(a[2], bt[0]), dot(a[2], bt[1]), dot(a[2], bt[2])}};
}
}  // namespace qv
