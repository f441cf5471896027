// port/renderer/geometry.cpp: the console's projection, depth cue and lighting, bit for bit, with exact values beside them.
#include "port/renderer/geometry.h"

#include <algorithm>
#include <array>
#include <bit>

namespace qv {
namespace {
// Right shift of a 64-bit intermediate, keeping the low 32 bits.
std::int32_t shr(std::int64_t value, int bits) { return static_cast<std::int32_t>(value >> bits); }

template <class T>
T clamp_to(std::int64_t value, std::int64_t low, std::int64_t high) {
  // The clamp runs in 64 bits before the cast, so a large value saturates instead of wrapping.
  return static_cast<T>(std::clamp(value, low, high));
}

// Each component: the 64-bit dot product of a matrix row with the vector, >> 12 toward minus infinity.
VECTOR rotate(const MATRIX& m, const SVECTOR& v) {
  VECTOR r{};
  std::int32_t* out[3] = {&r.vx, &r.vy, &r.vz};
  for (int row = 0; row < 3; ++row) {
    const std::int64_t dot = std::int64_t{m.m[row][0]} * v.vx + std::int64_t{m.m[row][1]} * v.vy +
                             std::int64_t{m.m[row][2]} * v.vz;
    *out[row] = shr(dot, 12);
  }
  return r;
}

// Adds as unsigned because signed overflow is undefined in C++; the sum wraps at 32 bits.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Builds the first guesses for the reciprocal in projection_scale_q16. Entry 0 is (1024 + 1) / 2 -
// 257 = 255; entry 256 would be 256 - 257 = -1, so it is held at 0.
constexpr std::array<std::uint8_t, 257> make_seeds() {
  std::array<std::uint8_t, 257> seeds{};
  for (int i = 0; i < 257; ++i) {
    const int value = ((0x40000 / (i + 0x100)) + 1) / 2 - 0x101;
    seeds[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value);
  }
  return seeds;
}
constexpr std::array<std::uint8_t, 257> SEEDS = make_seeds();
static_assert(SEEDS[0] == 255 && SEEDS[1] == 253 && SEEDS[256] == 0);

std::uint8_t channel(const CVECTOR& c, int i) { return i == 0 ? c.r : (i == 1 ? c.g : c.b); }
void set_channel(CVECTOR& c, int i, std::uint8_t value) { (i == 0 ? c.r : (i == 1 ? c.g : c.b)) = value; }

// Red sits in the lowest byte of each 32-bit word, and `low` fills the lower half of the result.
std::uint64_t pack(CVECTOR low, CVECTOR high) {
  const auto word = [](CVECTOR c) {
    return static_cast<std::uint64_t>(c.r) | (static_cast<std::uint64_t>(c.g) << 8) |
           (static_cast<std::uint64_t>(c.b) << 16) | (static_cast<std::uint64_t>(c.cd) << 24);
  };
  return word(low) | (word(high) << 32);
}
}  // namespace

VECTOR render_transform_point(const MATRIX& m, const SVECTOR& v) {
  VECTOR r = rotate(m, v);
  r.vx = wrap_add(r.vx, m.t[0]);
  r.vy = wrap_add(r.vy, m.t[1]);
  r.vz = wrap_add(r.vz, m.t[2]);
  r.pad = 0;
  return r;
}

// Keeps the fraction that the integer path shifts away: a dot product of 6144 adds 1.5 here but 1
// there.
ExactPoint render_transform_point_exact(const MATRIX& m, const SVECTOR& v) {
  double out[3];
  for (int row = 0; row < 3; ++row) {
    const double dot = double(m.m[row][0]) * v.vx + double(m.m[row][1]) * v.vy + double(m.m[row][2]) * v.vz;
    out[row] = m.t[row] + dot / 4096.0;
  }
  return {out[0], out[1], out[2]};
}

// Writes only the translation, leaving the rotation in `out` as it was. The point is worked out
// before the first write, so `out` may be the parent itself.
void render_place_model(MATRIX& out, const MATRIX& parent, const SVECTOR& offset) {
  const VECTOR placed = render_transform_point(parent, offset);
  out.t[0] = placed.vx;
  out.t[1] = placed.vy;
  out.t[2] = placed.vz;
}

// A fog_near of 1000 gives -(320000 / 200) = -1600. The product wraps at 32 bits, and the negation
// is done in 64 so that it cannot overflow.
int render_fog_slope(const Projection& projection) {
  const auto product = static_cast<std::int32_t>(320u * static_cast<std::uint32_t>(projection.fog_near));
  return static_cast<int>(-(static_cast<std::int64_t>(product) / 200));
}

// Approximates distance / sz in 16.16 fixed point by table lookup and one Newton step, not by an
// exact division. For sz 1000 and distance 320: s = 6, d = 64000, u = 262, e becomes 65572 and
// then 67109, and q is 20972 (the true quotient is 20971.52). `sz` must fit 16 bits.
std::uint32_t projection_scale_q16(std::uint32_t sz, std::uint16_t distance) {
  // Ratios of 2 or more saturate. This also catches sz 0, which has no leading one bit to
  // normalise.
  if (!(distance < 2 * sz)) return 0x1FFFF;
  const int s = std::countl_zero(static_cast<std::uint16_t>(sz));
  const std::int64_t d = static_cast<std::int64_t>(sz) << s;
  // The shift has put d in 0x8000..0xFFFF, so the index runs from 0 to 256, which is why the table
  // has 257 entries.
  const std::int64_t u = SEEDS[(d - 0x7FC0) >> 7] + 0x101;
  std::int64_t e = (0x2000080 - d * u) >> 8;
  e = (u * e + 0x80) >> 8;
  const std::int64_t q = ((static_cast<std::int64_t>(distance) << s) * e + 0x8000) >> 16;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(0x1FFFF, q));
}

namespace {
// One point's projection, with the fog slope of the projection worked out by the caller. The
// integer and exact positions share the dot products: each product of two 16-bit values and their
// sum fit a double exactly, so the exact position is the same as from render_transform_point_exact.
ProjectedPoint project_point(const MATRIX& m, const Projection& projection, std::int64_t fog_slope,
                             const SVECTOR& v) {
  std::int64_t dot[3];
  for (int row = 0; row < 3; ++row) {
    dot[row] = std::int64_t{m.m[row][0]} * v.vx + std::int64_t{m.m[row][1]} * v.vy + std::int64_t{m.m[row][2]} * v.vz;
  }
  const std::int32_t cx = wrap_add(shr(dot[0], 12), m.t[0]);
  const std::int32_t cy = wrap_add(shr(dot[1], 12), m.t[1]);
  const std::int32_t cz = wrap_add(shr(dot[2], 12), m.t[2]);
  ProjectedPoint p{};
  // A point behind the camera gets depth 0 and therefore the largest scale.
  p.sz = clamp_to<std::int32_t>(cz, 0, 65535);
  const std::int64_t q = projection_scale_q16(static_cast<std::uint32_t>(p.sz), projection.distance);
  const std::int64_t ix = std::clamp<std::int64_t>(cx, -32768, 32767);
  const std::int64_t iy = std::clamp<std::int64_t>(cy, -32768, 32767);
  const auto high = [](std::int32_t center) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(center) << 16);
  };
  // The centre is raised to 16.16 before the sum, so the final shift rounds toward minus infinity:
  // with centre 160 and q 20972, an ix of 100 gives 192 and -100 gives 127.
  p.sx = clamp_to<std::int16_t>(shr(high(projection.center_x) + ix * q, 16), -1024, 1023);
  p.sy = clamp_to<std::int16_t>(shr(high(projection.center_y) + iy * q, 16), -1024, 1023);
  // Fog grows as q shrinks with depth: at slope -1600, q 13107 gives 0 and q 2621 gives 4096, full
  // fog.
  p.p = clamp_to<std::int32_t>(shr(fog_slope * q + 0x1400000, 12), 0, 4096);

  const double ex = m.t[0] + static_cast<double>(dot[0]) / 4096.0;
  const double ey = m.t[1] + static_cast<double>(dot[1]) / 4096.0;
  const double ez = m.t[2] + static_cast<double>(dot[2]) / 4096.0;
  // The floor of 16 keeps the divisor positive. Only w is held there; p.cz keeps the true depth,
  // which may be negative.
  const double w = std::max(16.0, ez);
  const double fx = projection.center_x + projection.distance * ex / w;
  const double fy = projection.center_y + projection.distance * ey / w;
  p.fx = static_cast<float>(std::clamp(fx, -1024.0, 1023.0));
  p.fy = static_cast<float>(std::clamp(fy, -1024.0, 1023.0));
  p.w = static_cast<float>(w);
  p.cx = static_cast<float>(ex);
  p.cy = static_cast<float>(ey);
  p.cz = static_cast<float>(ez);
  return p;
}

// Both projection entry points take the slope from here, cut to a signed 16-bit value, so a point
// projects alike singly or in a batch.
std::int64_t fog_slope_of(const Projection& projection) {
  return static_cast<std::int16_t>(render_fog_slope(projection));
}
}  // namespace

ProjectedPoint render_project_point(const MATRIX& m, const Projection& projection, const SVECTOR& v) {
  return project_point(m, projection, fog_slope_of(projection), v);
}

// `out` needs room for one result per point; the slope is worked out once for the whole batch.
void render_project_points(const MATRIX& m, const Projection& projection, std::span<const SVECTOR> points,
                           ProjectedPoint* out) {
  const std::int64_t fog_slope = fog_slope_of(projection);
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = project_point(m, projection, fog_slope, points[i]);
}

// Moves each channel toward the far colour by p / 4096. From 100 toward 200 at p 2048: d = 1600,
// and d * cue is 50 << 16, giving 150. The `cd` byte passes through unchanged.
CVECTOR render_fog_color(const LightingEnvironment& env, CVECTOR color, int p) {
  const std::int64_t cue = static_cast<std::int16_t>(p);
  const std::int32_t far[3] = {env.far_r, env.far_g, env.far_b};
  CVECTOR out = color;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t c = channel(color, i);
    const std::int64_t d = std::clamp<std::int64_t>((std::int64_t{far[i]} - c) * 16, -32768, 32767);
    set_channel(out, i, clamp_to<std::uint8_t>(shr((c << 16) + d * cue, 16), 0, 255));
  }
  return out;
}

// The fogged colour is in the low half, the colour as given in the high half.
std::uint64_t render_fog_color_cued(const LightingEnvironment& env, CVECTOR color, int p) {
  return pack(render_fog_color(env, color, p), color);
}

namespace {
// How much of each light reaches the normal: its rows of the light matrix, >> 12, within 0..32767.
struct LightReach {
  std::int64_t s[3];
};

LightReach light_reach(const MATRIX& light, const SVECTOR& normal) {
  LightReach reach{};
  for (int r = 0; r < 3; ++r) {
    const std::int64_t dot = std::int64_t{light.m[r][0]} * normal.vx + std::int64_t{light.m[r][1]} * normal.vy +
                             std::int64_t{light.m[r][2]} * normal.vz;
    // A normal turned away from a light has a negative dot product and gets nothing from it,
    // rather than darkening the face.
    reach.s[r] = std::clamp<std::int64_t>(shr(dot, 12), 0, 32767);
  }
  return reach;
}

// Lights the colour, then fogs the result. Rows of env.color are output channels and its columns
// are lights; a sum of 4096 after the shift leaves a channel at full strength.
CVECTOR light_color(const LightingEnvironment& env, const LightReach& reach, CVECTOR color, int p) {
  const std::int64_t cue = static_cast<std::int16_t>(p);
  const std::int64_t* s = reach.s;
  const std::int32_t back[3] = {env.back_r, env.back_g, env.back_b};
  const std::int32_t far[3] = {env.far_r, env.far_g, env.far_b};
  CVECTOR out = color;
  for (int c = 0; c < 3; ++c) {
    const std::int64_t sum = ((std::int64_t{back[c]} * 16) << 12) + env.color.m[c][0] * s[0] +
                             env.color.m[c][1] * s[1] + env.color.m[c][2] * s[2];
    const std::int64_t k = std::clamp<std::int64_t>(shr(sum, 12), 0, 32767);
    const std::int64_t m = std::int64_t{channel(color, c)} * k * 16;
    // Takes the far colour minus the lit colour, in sixteenths. Channel 100 with k 2048 is lit to
    // 50; toward far 200 that makes d 2400, and at p 2048 the result is 50 + 75 = 125.
    const std::int64_t d =
        std::clamp<std::int64_t>(shr(((std::int64_t{far[c]} * 16) << 12) - m, 12), -32768, 32767);
    set_channel(out, c, clamp_to<std::uint8_t>(shr(m + d * cue, 16), 0, 255));
  }
  return out;
}
}  // namespace

CVECTOR render_light_normal(const LightingEnvironment& env, const MATRIX& light, const SVECTOR& normal,
                            CVECTOR color, int p) {
  return light_color(env, light_reach(light, normal), color, p);
}

// The low half is lit and fogged, the high half lit with a cue of 0, hence free of fog. The reach
// does not depend on the cue, so both halves share it.
std::uint64_t render_light_normal_cued(const LightingEnvironment& env, const MATRIX& light,
                                       const SVECTOR& normal, CVECTOR color, int p) {
  const LightReach reach = light_reach(light, normal);
  return pack(light_color(env, reach, color, p), light_color(env, reach, color, 0));
}
}  // namespace qv
