// tests/lib/fixed_math_test.cpp: golden values of the fixed-point maths.
#include "src/lib/fixed_math.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {
// Fills row by row, so entry 5 lands in m.m[1][2]; at most nine entries fit. The translation gets
// distinct non-zero values so that a test can tell whether a call kept, changed or dropped it.
MATRIX make_matrix(std::initializer_list<int> entries) {
  MATRIX m{};
  int k = 0;
  for (int e : entries) {
    m.m[k / 3][k % 3] = static_cast<std::int16_t>(e);
    ++k;
  }
  m.t[0] = 11;
  m.t[1] = 22;
  m.t[2] = 33;
  return m;
}
}  // namespace

TEST(FixedMath, QuarterSineTableIsRoundedSine) {
  for (int i = 0; i < QV_QUARTER_SINE_COUNT; ++i) {
    // A full turn is 4096 units and 1.0 is 4096. Entry 512 is 45 degrees: 4096 * 0.70711 = 2896.3,
    // stored as 2896. From entry 1014 on, the rounding already reaches 4096.
    EXPECT_EQ(qv::quarter_sine[i], std::lround(4096 * std::sin(2 * M_PI * i / 4096))) << i;
  }
  EXPECT_EQ(qv::quarter_sine[512], 2896);
  EXPECT_EQ(qv::quarter_sine[1014], 4096);
}

TEST(FixedMath, SineAndCosineEdges) {
  struct Case {
    int angle, sine, cosine;
  };
  // The quarters mirror as 1023 - i, so neighbouring angles share the extremes: 1023 and 1024 both
  // have sine 4096. The cosine of 512 therefore comes from entry 511 and is 2892, not the 2896 of
  // its sine. Negative and large angles wrap by whole turns; INT_MIN is a multiple of 4096 and
  // acts as 0.
  const Case cases[] = {
      {0, 0, 4096},      {1023, 4096, 0},     {1024, 4096, 0},
      {2047, 0, -4096},  {2048, 0, -4096},    {-1024, -4096, 0},
      {5120, 4096, 0},   {3072, -4096, 0},    {4095, 0, 4096} /* the 1023 - i mirror */,
      {512, 2896, 2892}, {-512, -2896, 2892}, {INT_MIN, 0, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(qv::angle_sine(c.angle), c.sine);
    EXPECT_EQ(qv::angle_cosine(c.angle), c.cosine);
  }
}

TEST(FixedMath, ArctangentAndAngleOfVector) {
  // A ratio of 4096 means 1.0. The results are a little off the true angle and are pinned as they
  // are: zero gives 1, and 1.0 gives 511 where 45 degrees would be 512.
  EXPECT_EQ(qv::fixed_arctangent(0), 1);
  EXPECT_EQ(qv::fixed_arctangent(4096), 511);
  EXPECT_EQ(qv::fixed_arctangent(-4096), -511);
  EXPECT_EQ(qv::fixed_arctangent(2048), 301);
  EXPECT_NEAR(qv::fixed_arctangent(1 << 24), 1021, 2);
  struct Golden {
    int ratio, angle;
  };
  const Golden golden[] = {{1, 1},        {100, 17},       {1000, 155},
                           {4095, 511},   {8192, 721},     {40960, 959},
                           {-2048, -301}, {-100000, -995}, {1 << 20, 1019}};
  for (const Golden& g : golden) EXPECT_EQ(qv::fixed_arctangent(g.ratio), g.angle) << g.ratio;
  // Extreme ratios wrap like the console's registers instead of trapping.
  qv::fixed_arctangent(INT_MAX);
  qv::fixed_arctangent(INT_MIN);

  struct Case {
    int x, z, angle;
  };
  // Angle 0 faces -z and 1024 faces -x. The arctangent's own offsets show through: (0, -5) gives
  // 1, and (5, 5) gives 2048 + 511 = 2559. With z at 0 there is no ratio to take, so the sign of x
  // decides, and the zero vector gives 1024.
  const Case cases[] = {{0, -5, 1},   {-5, 0, 1024},      {5, 0, 3072},          {0, 5, 2049},
                        {0, 0, 1024}, {5, 5, 2048 + 511}, {5, -5, (-511) & 4095}};
  for (const Case& c : cases) EXPECT_EQ(vector_xz_to_angle(c.x, c.z), c.angle) << c.x << "," << c.z;
  // x * 4096 wraps in 32 bits; z = -1 is a negation, never a trapping division.
  vector_xz_to_angle(INT_MIN, -1);
  vector_xz_to_angle(INT_MAX, 3);
}

TEST(FixedMath, SquareRootAndLengths) {
  struct Case {
    std::uint32_t value;
    int root;
  };
  // The root is approximate, and callers see the error: 12345 gives 110 although 111 * 111 = 12321
  // fits, and the largest input gives 65400 instead of 65535.
  const Case cases[] = {{0, 0},     {1, 1},       {100, 10},        {65536, 256},
                        {255, 15},  {256, 16},    {4096, 64},       {0xFFFFFFFFu, 65400},
                        {2, 1},     {3, 1},       {15, 3},          {17, 4},
                        {1000, 31}, {12345, 110}, {1u << 20, 1024}, {2147495993u, 46336}};
  for (const Case& c : cases) EXPECT_EQ(qv::length_square_root(c.value), c.root) << c.value;
  // 3000 and 4000 square to 25000000, which is 64 * 390625; the result is 623 * 8 = 4984, not the
  // exact 5000.
  EXPECT_EQ(fixed_vector2_length(3000, 4000), 4984);  // the table's root of 390625 is 623
  EXPECT_EQ(fixed_vector3_length(0, 0, 4096), 4096);
  // Squares past 32 bits wrap as on the console; no undefined behaviour for any input.
  fixed_vector2_length(INT_MAX, INT_MIN);
  fixed_vector3_length(INT_MIN, INT_MIN, INT_MIN);
}

TEST(FixedMath, MatrixProductSaturatesAndScaleWraps) {
  // Doubling the first row gives 32767 * 8192 / 4096 = 65534, which must clamp to 32767; the last
  // row must clamp at -32768 in the same way.
  const MATRIX big = make_matrix({32767, 32767, 0, 0, 4096, 0, -32768, -32768, 0});
  const MATRIX identity = make_matrix({4096, 0, 0, 0, 4096, 0, 0, 0, 4096});
  const MATRIX doubled = make_matrix({8192, 0, 0, 0, 8192, 0, 0, 0, 8192});
  MATRIX out{};
  qv::matrix_multiply_rotation(big, doubled, out);
  EXPECT_EQ(out.m[0][0], 32767);
  EXPECT_EQ(out.m[1][1], 8192);
  EXPECT_EQ(out.m[2][0], -32768);
  // In place gives the same result as a third matrix, and the translation is untouched.
  MATRIX in_place = big;
  qv::matrix_multiply_rotation(in_place, doubled, in_place);
  EXPECT_EQ(0, std::memcmp(in_place.m, out.m, sizeof out.m));
  EXPECT_EQ(in_place.t[0], 11);
  MATRIX right = doubled;
  // The output may be the right-hand operand as well as the left.
  qv::matrix_multiply_rotation(identity, right, right);
  EXPECT_EQ(right.m[0][0], 8192);

  MATRIX scaled = big;
  // Each component scales one column: x doubles column 0 while y leaves column 1 alone. Only the
  // low 16 bits are kept, so 65534 becomes -2 and -65536 becomes 0.
  qv::matrix_scale_axes(scaled, VECTOR{8192, 4096, 2048, 0});
  EXPECT_EQ(scaled.m[0][0], static_cast<std::int16_t>(65534));  // wraps, no clamp
  EXPECT_EQ(scaled.m[0][1], 32767);
  EXPECT_EQ(scaled.m[2][0], 0);
}

TEST(FixedMath, RotationBuildersAndApply) {
  MATRIX m{};
  m.t[0] = 7;
  // The builder writes the rotation only; the translation set above has to survive.
  matrix_set_rotation_y(1024, m);
  EXPECT_EQ(m.m[0][2], -4096);
  EXPECT_EQ(m.m[2][0], 4096);
  EXPECT_EQ(m.t[0], 7);
  // At a quarter turn the x axis maps onto z, so (100, 5, 0) becomes (0, 5, 100). The pad of 99
  // must not carry over.
  const VECTOR v = qv::matrix_apply_rotation(m, SVECTOR{100, 5, 0, 99});
  EXPECT_EQ(v.vx, 0);
  EXPECT_EQ(v.vy, 5);
  EXPECT_EQ(v.vz, 100);
  EXPECT_EQ(v.pad, 0);

  // The xyz builder is Rx x Ry x Rz with the standard senses; compare with products.
  const SVECTOR angles{300, 700, 1500, 0};
  MATRIX xyz{}, rx{}, ry{}, rz{};
  qv::matrix_set_rotation_xyz(angles, xyz);
  matrix_set_rotation_x(angles.vx, rx);
  // The angle is negated because the single-axis y builder puts minus the sine in m[0][2], while
  // the xyz builder puts plus the sine there.
  matrix_set_rotation_y(static_cast<std::int16_t>(-angles.vy), ry);
  matrix_set_rotation_z(angles.vz, rz);
  // The product accumulates in rx. Each step rounds, hence the tolerance of 3 in the comparison
  // below.
  qv::matrix_multiply_rotation(rx, ry, rx);
  qv::matrix_multiply_rotation(rx, rz, rx);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(xyz.m[i][j], rx.m[i][j], 3) << i << j;
  EXPECT_EQ(xyz.m[0][2], qv::angle_sine(700));
  struct Golden {
    SVECTOR angles;
    int entries[9];
  };
  // Exact entries, to catch changes small enough to pass the tolerance above.
  const Golden golden[] = {
      {{300, 700, 1500, 0}, {-1299, -1449, 3600, 1662, -3636, -865, 3502, 1185, 1743}},
      {{-100, 3000, 4000, 0}, {-441, -65, -4071, 28, 4093, -69, 4068, -35, -440}},
  };
  for (const Golden& g : golden) {
    MATRIX built{};
    qv::matrix_set_rotation_xyz(g.angles, built);
    for (int k = 0; k < 9; ++k)
      EXPECT_EQ(built.m[k / 3][k % 3], g.entries[k]) << g.angles.vx << " " << k;
  }

  MATRIX yxz{};
  matrix_set_rotation_yxz(SVECTOR{0, 1024, 0, 0}, yxz);
  EXPECT_EQ(yxz.m[0][2], -4096);

  SVECTOR forward{};
  // Yaw 1024 points along -x, the same sense as angle_to_forward_xz.
  pitch_yaw_to_forward_vector(SVECTOR{0, 1024, 0, 0}, forward);
  EXPECT_EQ(forward.vx, -4096);
  EXPECT_EQ(forward.vz, 0);
  pitch_yaw_to_forward_vector(SVECTOR{1024, 0, 0, 0}, forward);
  EXPECT_EQ(forward.vy, 4096);
}

TEST(FixedMath, Interpolations) {
  // The top bit comes from the first colour alone: it stays at full weight of the second, and the
  // second's own bit is dropped in the third case. There red goes halfway from 31 to 0 and rounds
  // down to 15.
  EXPECT_EQ(color_lerp_rgb555(0x8000 | 0x1F, 0x7C00, 0), 0x8000 | 0x1F);
  EXPECT_EQ(color_lerp_rgb555(0x8000 | 0x1F, 0x7C00, 4096), 0x8000 | 0x7C00);
  EXPECT_EQ(color_lerp_rgb555(0x001F, 0x8000, 2048), 0x000F);
  CVECTOR out{1, 2, 3, 77};
  // A weight of 1024 is a quarter of the way, so blue falls from 200 to 150. The cd byte of the
  // output is not written.
  color_lerp_cvector(CVECTOR{0, 100, 200, 0}, CVECTOR{200, 100, 0, 0}, out, 1024);
  EXPECT_EQ(out.r, 50);
  EXPECT_EQ(out.g, 100);
  EXPECT_EQ(out.b, 150);
  EXPECT_EQ(out.cd, 77);
  MATRIX a = make_matrix({0, 4096, -4096, 0, 0, 0, 0, 0, 0});
  MATRIX b = make_matrix({4096, 0, 4096, 0, 0, 0, 0, 0, 0});
  MATRIX r{};
  // Halfway from -4096 to 4096 is 0. Both inputs carry a translation of 11, and none of it reaches
  // the result.
  matrix_interpolate(a, b, r, 2048);
  EXPECT_EQ(r.m[0][0], 2048);
  EXPECT_EQ(r.m[0][1], 2048);
  EXPECT_EQ(r.m[0][2], 0);
  EXPECT_EQ(r.t[0], 0);
}

TEST(FixedMath, AngleHelpers) {
  struct Case {
    int current, target, step, result;
  };
  // The step takes the shorter way round and stops at the target instead of passing it. From 100
  // towards 3000 the way down is shorter, so 100 - 200 wraps to 3996; from 100 to 4000 only 196
  // units remain, so a step of 200 lands on 4000.
  const Case cases[] = {{100, 4000, 200, 4000}, {100, 3000, 200, 3996}, {4000, 100, 200, 100},
                        {4000, 100, 50, 4050},  {100, 300, 150, 250},   {100, 300, 250, 300},
                        {300, 100, 150, 150},   {300, 100, 250, 100},   {7, 7, 100, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(angle_approach(static_cast<std::int16_t>(c.current),
                             static_cast<std::int16_t>(c.target), c.step),
              c.result)
        << c.current << "->" << c.target << " by " << c.step;
  }
  angle_approach(100, 300, INT_MAX);  // wraps, no overflow

  // Exactly half a turn comes back with its sign flipped: 0 to 2048 gives -2048 and the reverse
  // gives 2048.
  EXPECT_EQ(angle_shortest_delta(0, 2048), -2048);
  EXPECT_EQ(angle_shortest_delta(2048, 0), 2048);
  EXPECT_EQ(angle_shortest_delta(4000, 100), 196);
  EXPECT_EQ(angle_shortest_delta(100, 4000), -196);
  // The distance is taken across zero, and the limit is inclusive: 10 and 4090 are exactly 16
  // apart.
  EXPECT_TRUE(angle_within_tolerance(10, 4090, 16));
  EXPECT_FALSE(angle_within_tolerance(10, 4070, 16));
  // The order of arguments matters: 2048 - 0 is 2048 and passes, while 0 - 2047 wraps to 2049 and
  // fails.
  EXPECT_TRUE(angle_mod_delta_le_half_turn(2048, 0));
  EXPECT_FALSE(angle_mod_delta_le_half_turn(0, 2047));
  angle_within_tolerance(INT_MIN, INT_MAX, 3);

  QvVecXZs v{};
  angle_to_forward_xz(0, v);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.z, -4096);
  angle_to_forward_xz(1024, v);
  EXPECT_EQ(v.x, -4096);
}

TEST(FixedMath, VectorScaling) {
  QvVecXZs v{4096, -4096};
  // With a shift of 11, 2048 stands for 1.0, so 1024 halves the vector.
  vector2s_scale_shift11(1024, v);
  EXPECT_EQ(v.x, 2048);
  EXPECT_EQ(v.z, -2048);
  SVECTOR s{4096, -100, 32767, 9};
  // With a shift of 12, 2048 is one half; 16383.5 becomes 16383. The pad is cleared, not kept.
  vector3s_scale_shift12(2048, s);
  EXPECT_EQ(s.vx, 2048);
  EXPECT_EQ(s.vy, -50);
  EXPECT_EQ(s.vz, 16383);
  EXPECT_EQ(s.pad, 0);
  VECTOR p{1, 2, 3, 4};
  vector3i_add_xz(p, QvVecXZs{10, -10});
  EXPECT_EQ(p.vx, 11);
  EXPECT_EQ(p.vy, 2);
  EXPECT_EQ(p.vz, -7);
}
