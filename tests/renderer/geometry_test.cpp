// tests/renderer/geometry_test.cpp: the console's projection, depth cue and lighting, bit for bit.
#include "port/renderer/geometry.h"

#include <gtest/gtest.h>

namespace {
// Runs fixed matrices, points and colours through the projection, fog and lighting functions and
// compares the results with tables of expected values. Matrix entries and normals count 4096 as
// one, so a rotation can be written as plain integers and placed adds the translation that sets a
// point's depth. The integer results must match exactly, while the sweep over the division scale
// and the float fields of a projected point are given a tolerance. The cued variants are checked
// against the same numbers as the plain ones.
const MATRIX IDENTITY{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
const MATRIX TURNED{{{3000, -2000, 1000}, {1500, 3500, -800}, {-2000, 900, 3900}}, {0, 0, 0}};

// Screen centre 160,120, projection distance 200 and fog distance 11000. With these the cue p is 0
// up to depth 11000 and full, 4096, from 55000, five times as far.
qv::Projection game_projection() { return {160, 120, 200, 11000}; }

MATRIX placed(const MATRIX& rotation, std::int32_t x, std::int32_t y, std::int32_t z) {
  MATRIX m = rotation;
  m.t[0] = x;
  m.t[1] = y;
  m.t[2] = z;
  return m;
}

TEST(Geometry, ProjectionMatchesTheConsoleBitForBit) {
  struct Case {
    MATRIX m;
    SVECTOR v;
    int sx, sy, sz, p;
  };
  // The scale is cut to 16 fractional bits before it multiplies, so the first row lands one short
  // of the exact 180: 200 * 65536 / 1000 gives 13107, 100 * 13107 >> 16 gives 19, and 160 + 19 is
  // 179. Past the fog distance p follows 4096 * 1.25 * (1 - 11000 / sz), which is 3242 at depth
  // 30000.
  const Case cases[] = {
      {placed(IDENTITY, 0, 0, 1000), {100, 50, 0, 0}, 179, 129, 1000, 0},
      {placed(IDENTITY, 0, 0, 30000), {-5000, 2500, 0, 0}, 126, 136, 30000, 3242},
      {placed(IDENTITY, 0, 0, 60000), {200, -300, 0, 0}, 160, 119, 60000, 4096},
      {placed(TURNED, 1200, -3400, 8000), {1234, -567, 890, 0}, 223, 31, 8120, 0},
      {placed(TURNED, 0, 0, 20000), {-30000, 20000, 10000, 0}, 39, 137, 48564, 3959},
      {placed(IDENTITY, 0, 0, 11000), {0, 0, 0, 0}, 160, 120, 11000, 0},
      {placed(IDENTITY, 0, 0, 55000), {0, 0, 0, 0}, 160, 120, 55000, 4096},
      // Depth clamps at 65535; behind the camera the depth is 0 and the scale its largest.
      {placed(IDENTITY, 0, 0, 80000), {0, 0, 0, 0}, 160, 120, 65535, 4096},
      {placed(IDENTITY, 0, 0, -500), {10, 10, 0, 0}, 179, 139, 0, 0},
      // Screen positions clamp to -1024..1023.
      {placed(IDENTITY, 0, 0, 150), {30000, -30000, 0, 0}, 1023, -1024, 150, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.m.t[2] << " point " << c.v.vx << "," << c.v.vy);
    const qv::ProjectedPoint p = qv::render_project_point(c.m, game_projection(), c.v);
    EXPECT_EQ(p.sx, c.sx);
    EXPECT_EQ(p.sy, c.sy);
    EXPECT_EQ(p.sz, c.sz);
    EXPECT_EQ(p.p, c.p);
  }
}

TEST(Geometry, DivisionScaleStaysCloseToTheExactQuotient) {
  EXPECT_EQ(qv::projection_scale_q16(1000, 200), 13107u);
  // 0x1FFFF is just under 2.0 with 16 fractional bits. It is the cap, and it also stands in for
  // the quotient at depth 0.
  EXPECT_EQ(qv::projection_scale_q16(0, 200), 0x1FFFFu);
  EXPECT_EQ(qv::projection_scale_q16(100, 200), 0x1FFFFu);  // H not below 2 sz
  // 101 is the first depth at which 200 is below 2 * sz, so the sweep begins right after the
  // capped range.
  for (std::uint32_t sz = 101; sz <= 65535; sz += 7) {
    const double exact = 200.0 * 65536.0 / sz;
    EXPECT_NEAR(static_cast<double>(qv::projection_scale_q16(sz, 200)), exact, exact * 0.003 + 1.0) << sz;
  }
}

TEST(Geometry, FogSlopeAndExactPart) {
  // The slope is -8/5 of the fog distance: 11000 * 8 / 5 is 17600, while 11001 gives 17601.6 and
  // loses its fraction.
  EXPECT_EQ(qv::render_fog_slope({160, 120, 200, 11000}), -17600);
  EXPECT_EQ(qv::render_fog_slope({160, 120, 200, 11001}), -17601);  // truncated toward zero
  EXPECT_EQ(qv::render_fog_slope({160, 120, 200, -7}), 11);

  // Behind the camera the perspective weight stays 16 and the position finite.
  const qv::ProjectedPoint behind =
      qv::render_project_point(placed(IDENTITY, 0, 0, -500), game_projection(), {10, 10, 0, 0});
  EXPECT_FLOAT_EQ(behind.w, 16.0f);
  EXPECT_FLOAT_EQ(behind.fx, 160.0f + 200.0f * 10 / 16);
  // The float depth keeps the true -500 although the integer sz of the same point clamps to 0.
  EXPECT_FLOAT_EQ(behind.cz, -500.0f);

  const qv::ProjectedPoint exact =
      qv::render_project_point(placed(IDENTITY, 3, 0, 1000), game_projection(), {1, 0, 0, 0});
  EXPECT_FLOAT_EQ(exact.cx, 4.0f);
  // The float position keeps its fraction, 160.8 here, which the integer sx would drop.
  EXPECT_FLOAT_EQ(exact.fx, 160.0f + 200.0f * 4 / 1000);
}

TEST(Geometry, TransformRoundsTowardMinusInfinityAndWraps) {
  // 2048 is one half. In y, 2 * 0.5 = 1 is added to the largest 32-bit value, so the sum has to
  // wrap and not saturate.
  const MATRIX half{{{2048, 0, 0}, {0, 2048, 0}, {0, 0, 2048}}, {10, 0x7FFFFFFF, -3}};
  const VECTOR r = qv::render_transform_point(half, {-3, 2, 1, 0});
  EXPECT_EQ(r.vx, 10 - 2);                     // -1.5 rounds down to -2
  EXPECT_EQ(r.vy, std::int32_t(0x80000000));  // wraps past the largest value
  EXPECT_EQ(r.vz, -3);                         // 0.5 rounds down to 0

  MATRIX out = IDENTITY;
  qv::render_place_model(out, placed(IDENTITY, 100, 200, 300), {4, 5, 6, 0});
  EXPECT_EQ(out.t[0], 104);
  EXPECT_EQ(out.t[2], 306);
  EXPECT_EQ(out.m[0][0], 4096);
}

TEST(Geometry, FogColourTable) {
  struct Case {
    qv::LightingEnvironment env;
    CVECTOR in;
    int p;
    CVECTOR out;
  };
  auto env = [](std::int32_t r, std::int32_t g, std::int32_t b) {
    qv::LightingEnvironment e{};
    e.far_r = r;
    e.far_g = g;
    e.far_b = b;
    return e;
  };
  // A channel moves from the input toward the far colour by p / 4096 and drops the fraction: 10 +
  // (255 - 10) * 1000 / 4096 is 69.8, stored as 69. The cd byte passes through unchanged.
  const Case cases[] = {
      {env(0, 0, 0), {200, 100, 50, 7}, 2048, {100, 50, 25, 7}},
      {env(255, 128, 10), {10, 20, 30, 0}, 1000, {69, 46, 25, 0}},
      {env(40, 40, 40), {200, 200, 200, 0}, 4096, {40, 40, 40, 0}},  // the far colour exactly
      {env(90, 80, 70), {1, 2, 3, 0}, 0, {1, 2, 3, 0}},               // unchanged
      {env(255, 255, 255), {0, 0, 0, 0}, 3000, {186, 186, 186, 0}},
  };
  for (const Case& c : cases) {
    const CVECTOR got = qv::render_fog_color(c.env, c.in, c.p);
    EXPECT_EQ(got.r, c.out.r);
    EXPECT_EQ(got.g, c.out.g);
    EXPECT_EQ(got.b, c.out.b);
    EXPECT_EQ(got.cd, c.out.cd);
    // The cued form packs two colours into 64 bits: the fogged one in the low half, the one before
    // fog in the high half.
    const std::uint64_t both = qv::render_fog_color_cued(c.env, c.in, c.p);
    EXPECT_EQ(qv::cued_low(both).r, c.out.r);
    EXPECT_EQ(qv::cued_high(both).r, c.in.r);
  }
}

TEST(Geometry, LitColourTable) {
  qv::LightingEnvironment env{};
  // The three rows are equal, so red, green and blue receive the same light; expected channels
  // differ only through the input and far colours.
  env.color = {{{2000, 700, 4000}, {2000, 700, 4000}, {2000, 700, 4000}}, {0, 0, 0}};
  env.back_r = env.back_g = env.back_b = 60;
  env.far_r = 10;
  env.far_g = 20;
  env.far_b = 30;
  const MATRIX light{{{3800, -2800, 0}, {-3000, -3600, -3400}, {-1300, 2700, 800}}, {0, 0, 0}};
  struct Case {
    SVECTOR normal;
    CVECTOR in;
    int p;
    CVECTOR out;
  };
  // In the first row the normal gives the lights 2800, 3600 and -2700, the last clamped to 0. Then
  // (2000 * 2800 + 700 * 3600) / 4096 + 60 * 16 is 2942, and 128 * 2942 * 16 >> 16 is 91. At p
  // 4096 the third row ends one below the far colour, unlike render_fog_color, which reaches it
  // exactly.
  const Case cases[] = {
      {{0, -4096, 0, 0}, {128, 128, 128, 0}, 0, {91, 91, 91, 0}},
      {{2000, -3000, 1500, 0}, {200, 150, 100, 0}, 1500, {92, 73, 55, 0}},
      {{0, 0, 4096, 0}, {255, 255, 255, 0}, 4096, {9, 19, 29, 0}},
      {{-4096, 0, 0, 0}, {100, 100, 100, 9}, 500, {59, 61, 62, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "normal " << c.normal.vx << "," << c.normal.vy << "," << c.normal.vz);
    const CVECTOR got = qv::render_light_normal(env, light, c.normal, c.in, c.p);
    EXPECT_EQ(got.r, c.out.r);
    EXPECT_EQ(got.g, c.out.g);
    EXPECT_EQ(got.b, c.out.b);
    EXPECT_EQ(got.cd, c.out.cd);
  }

  // Facing away from every light leaves only the back colour: 60/255 of white at p 0.
  const MATRIX away{{{4096, 0, 0}, {4096, 0, 0}, {4096, 0, 0}}, {0, 0, 0}};
  // p 2048 must not touch the high half: fog would pull green toward 20, yet both channels stay at
  // 59.
  const std::uint64_t both = qv::render_light_normal_cued(env, away, {-4096, 0, 0, 0}, {255, 255, 255, 0}, 2048);
  EXPECT_EQ(qv::cued_high(both).r, 59);  // 255 * 60 * 16 * 16 >> 16
  EXPECT_EQ(qv::cued_high(both).g, 59);
}
}  // namespace
