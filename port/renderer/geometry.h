// port/renderer/geometry.h: the console's projection, depth cue and lighting, bit for bit, with exact values beside them.
#pragma once
#include <cstdint>
#include <span>

#include "src/lib/console_types.h"

namespace qv {
// A colour the picture fades toward: red, green, blue, 0..255 each.
struct LightColor {
  std::int32_t r, g, b;
};
static_assert(sizeof(LightColor) == 12);

// The game camera's projection. Only the low 16 bits of the centre take part in the integer projection.
struct Projection {
  std::int32_t center_x, center_y;
  std::uint16_t distance;  // H
  std::int32_t fog_near;   // depth where depth cueing starts
};
static_assert(sizeof(Projection) == 16);

// The console-style lighting state of a model.
struct LightingEnvironment {
  MATRIX color;  // rows: how much of each light reaches red, green, blue (4096 = 1.0)
  std::int32_t back_r, back_g, back_b;  // ambient colour, 0..255
  std::int32_t far_r, far_g, far_b;     // colour distant faces fade to, 0..255
};
static_assert(sizeof(LightingEnvironment) == 56);

struct ProjectedPoint {
  std::int16_t sx, sy;  // -1024..1023
  std::int32_t sz;      // 0..65535
  std::int32_t p;       // depth cue, 0..4096
  float fx, fy;         // exact screen position, clamped to -1024..1023
  float w;              // exact camera depth, at least 16
  float cx, cy, cz;     // exact camera-space position
};

struct ExactPoint {
  double x, y, z;
};

// Rotation by the matrix (rounded toward minus infinity) plus its translation, wrapping.
VECTOR render_transform_point(const MATRIX& m, const SVECTOR& v);
ExactPoint render_transform_point_exact(const MATRIX& m, const SVECTOR& v);
// The z of render_transform_point alone.
inline std::int32_t render_transform_depth(const MATRIX& m, const SVECTOR& v) {
  const std::int64_t dot =
      std::int64_t{m.m[2][0]} * v.vx + std::int64_t{m.m[2][1]} * v.vy + std::int64_t{m.m[2][2]} * v.vz;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(dot >> 12) + static_cast<std::uint32_t>(m.t[2]));
}
// Sets only out's translation to parent's rotation of the offset plus parent's translation.
void render_place_model(MATRIX& out, const MATRIX& parent, const SVECTOR& offset);
int render_fog_slope(const Projection& projection);
// The console's division H / sz as a 16.16 scale, at most 0x1FFFF.
std::uint32_t projection_scale_q16(std::uint32_t sz, std::uint16_t distance);
ProjectedPoint render_project_point(const MATRIX& m, const Projection& projection, const SVECTOR& v);
// render_project_point of each point, into out[0..size).
void render_project_points(const MATRIX& m, const Projection& projection, std::span<const SVECTOR> points,
                           ProjectedPoint* out);
CVECTOR render_fog_color(const LightingEnvironment& env, CVECTOR color, int p);
// Low 32 bits: the cued colour; high 32 bits: the input colour unchanged.
std::uint64_t render_fog_color_cued(const LightingEnvironment& env, CVECTOR color, int p);
CVECTOR render_light_normal(const LightingEnvironment& env, const MATRIX& light, const SVECTOR& normal,
                            CVECTOR color, int p);
// Low 32 bits: lit with p; high 32 bits: lit with p = 0.
std::uint64_t render_light_normal_cued(const LightingEnvironment& env, const MATRIX& light,
                                       const SVECTOR& normal, CVECTOR color, int p);

// The two colours packed by the cued variants.
inline CVECTOR cued_low(std::uint64_t packed) {
  const auto lo = static_cast<std::uint32_t>(packed);
  return {static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(lo >> 8),
          static_cast<std::uint8_t>(lo >> 16), static_cast<std::uint8_t>(lo >> 24)};
}
inline CVECTOR cued_high(std::uint64_t packed) { return cued_low(packed >> 32); }
}  // namespace qv
