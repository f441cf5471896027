// src/lib/fixed_math.cpp: the game's fixed-point maths: 12-bit angles, sine, arctangent, square
// root, rotation matrices, interpolations and vector helpers (4096 = 1.0 throughout).
#include "src/lib/fixed_math.h"

#include <array>

using qv::wrap32;

namespace {
// Computes angles, roots, rotations and blends in integers, with 4096 both as 1.0 and as a full
// turn. Sines come from a quarter-turn table, square roots from a table built at compile time and
// arctangents from eight shift-and-add steps; the matrix, direction and length functions build on
// these. Oversized results mostly keep their low bits, while matrix products clamp. No function
// keeps state between calls.
constexpr std::int16_t low16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}
// Clamps where low16 wraps: 40000 becomes 32767 here but -25536 there.
constexpr std::int16_t saturate16(std::int64_t value) {
  return static_cast<std::int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}

// Counts up one at a time, which is affordable because only the compile-time table uses it. The
// comparison is made in 64 bits so that the square cannot wrap.
constexpr std::uint32_t integer_root(std::uint32_t value) {
  std::uint32_t root = 0;
  while (static_cast<std::uint64_t>(root + 1) * (root + 1) <= value) ++root;
  return root;
}

// Entry m - 64 = floor(512 sqrt(m)) = floor(sqrt(262144 m)) for m = 64 to 255.
constexpr std::array<std::uint16_t, QV_SQUARE_ROOT_TABLE_COUNT> make_roots() {
  std::array<std::uint16_t, QV_SQUARE_ROOT_TABLE_COUNT> table{};
  for (int m = 64; m < 256; ++m) {
    table[m - 64] =
        static_cast<std::uint16_t>(integer_root(262144u * static_cast<std::uint32_t>(m)));
  }
  return table;
}
constexpr std::array<std::uint16_t, QV_SQUARE_ROOT_TABLE_COUNT> roots = make_roots();
static_assert(roots[0] == 4096 && roots[1] == 4127 && roots[191] == 8175);

// Entry k - 1 is close to the arctangent of 1 / 2^k in 4096ths of a turn; the first, for 1/2, is
// 302.
constexpr int ARCTANGENT_STEPS[8] = {302, 159, 81, 41, 20, 10, 5, 3};

// Negating as unsigned also handles the lowest int, whose positive value does not fit in an int.
std::uint32_t magnitude(int angle) {
  return angle < 0 ? 0u - static_cast<std::uint32_t>(angle) : static_cast<std::uint32_t>(angle);
}

// Bits 10 and 11 choose the quadrant and the low 10 bits the entry. Falling quadrants read
// backwards from 1023, so 1024 uses entry 1023 and 2047 uses entry 0.
int sine_of_magnitude(std::uint32_t m) {
  const std::uint32_t i = m & 1023;
  switch ((m >> 10) & 3) {
    case 0:
      return qv::quarter_sine[i];
    case 1:
      return qv::quarter_sine[1023 - i];
    case 2:
      return -qv::quarter_sine[i];
    default:
      return -qv::quarter_sine[1023 - i];
  }
}

// The sum is shifted before it is cut to 32 bits, so large terms that cancel do no harm.
std::int32_t row_times(const MATRIX& m, int row, std::int64_t x, std::int64_t y, std::int64_t z) {
  return wrap32((m.m[row][0] * x + m.m[row][1] * y + m.m[row][2] * z) >> 12);
}

// The product is cut to 32 bits before the shift, which rounds down: from 10 to 5 at t = 2048,
// -10240 >> 12 is -3 and the result is 7.
std::int32_t lerp32(std::int64_t a, std::int64_t b, int t) {
  return wrap32(a + (static_cast<std::int64_t>(wrap32((b - a) * t)) >> 12));
}
}  // namespace

namespace qv {
int angle_sine(int angle) {
  const int value = sine_of_magnitude(magnitude(angle));
  return angle < 0 ? -value : value;
}

// Cosine is the same for both signs, so the sign is dropped. The table is read a quadrant ahead of
// sine: 0 uses entry 1023 and 1024 uses entry 0.
int angle_cosine(int angle) {
  const std::uint32_t m = magnitude(angle);
  const std::uint32_t i = m & 1023;
  switch ((m >> 10) & 3) {
    case 0:
      return quarter_sine[1023 - i];
    case 1:
      return -quarter_sine[i];
    case 2:
      return -quarter_sine[1023 - i];
    default:
      return quarter_sine[i];
  }
}

// Starts with the vector (4096, ratio) already turned an eighth of a turn towards the x axis, then
// turns it by ever smaller steps to bring y to zero, while z adds up the angle. For ratio 0, z
// runs 511, 209, 50, -31, 10, -10, 0, 5, 2 and the last correction gives 1.
int fixed_arctangent(int ratio) {
  std::int32_t x = wrap32(4096 + static_cast<std::int64_t>(magnitude(ratio)));
  std::int32_t y = ratio >= 0 ? wrap32(static_cast<std::int64_t>(ratio) - 4096)
                              : wrap32(static_cast<std::int64_t>(ratio) + 4096);
  int z = ratio >= 0 ? 511 : -511;
  for (int k = 1; k <= 8; ++k) {
    // Both new values must come from the old pair; using the updated y for x would change the
    // turn.
    const std::int32_t old_x = x, old_y = y;
    if (old_y >= 0) {
      z += ARCTANGENT_STEPS[k - 1];
      y = wrap32(static_cast<std::int64_t>(old_y) - (old_x >> k));
      x = wrap32(static_cast<std::int64_t>(old_x) + (old_y >> k));
    } else {
      z -= ARCTANGENT_STEPS[k - 1];
      y = wrap32(static_cast<std::int64_t>(old_y) + (old_x >> k));
      x = wrap32(static_cast<std::int64_t>(old_x) - (old_y >> k));
    }
  }
  return y >= 0 ? z + 1 : z - 1;
}

int length_square_root(std::uint32_t value) {
  // Zero has no set bit, so the search below would never find one.
  if (value == 0) return 0;
  int highest = 31;
  while (!(value & (1u << highest))) --highest;
  // The shift must be even so that it halves exactly in the root. It brings the leading bits to m
  // = 64 to 255; for 10000, n = 18, m = 156, the table gives 6394 and the result is 99, slightly
  // under the true 100.
  const int n = (31 - highest) & ~1;
  const std::uint32_t m = value < 256 ? value << (n - 24) : value >> (24 - n);
  return static_cast<int>((static_cast<std::uint32_t>(roots[m - 64]) << ((30 - n) / 2)) >> 12);
}

void matrix_multiply_rotation(const MATRIX& a, const MATRIX& b, MATRIX& result) {
  // Entries are gathered here because result may be one of the factors, whose entries are still
  // needed.
  std::int16_t product[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const std::int64_t sum = static_cast<std::int64_t>(a.m[i][0]) * b.m[0][j] +
                               static_cast<std::int64_t>(a.m[i][1]) * b.m[1][j] +
                               static_cast<std::int64_t>(a.m[i][2]) * b.m[2][j];
      product[i][j] = saturate16(sum >> 12);
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) result.m[i][j] = product[i][j];
}

void matrix_scale_axes(MATRIX& matrix, const VECTOR& factors) {
  const std::int32_t f[3] = {factors.vx, factors.vy, factors.vz};
  // A factor of 4096 leaves the column as it is; an entry of 4096 with factor 32768 wraps to
  // -32768.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      matrix.m[i][j] = low16(wrap32(static_cast<std::int64_t>(matrix.m[i][j]) * f[j]) >> 12);
}

VECTOR matrix_apply_rotation(const MATRIX& matrix, const SVECTOR& v) {
  return VECTOR{row_times(matrix, 0, v.vx, v.vy, v.vz), row_times(matrix, 1, v.vx, v.vy, v.vz),
                row_times(matrix, 2, v.vx, v.vy, v.vz), 0};
}

void matrix_set_rotation_xyz(const SVECTOR& angles, MATRIX& m) {
  const int sx = angle_sine(angles.vx), cx = angle_cosine(angles.vx);
  const int sy = angle_sine(angles.vy), cy = angle_cosine(angles.vy);
  const int sz = angle_sine(angles.vz), cz = angle_cosine(angles.vz);
  // Each product is shifted on its own and negated before the shift, so regrouping the terms would
  // change low bits. The Y turn has the opposite sign to matrix_set_rotation_y: entry [0][2] is sy
  // here and -s there.
  const int w = (-(cz * sy)) >> 12;
  const int u = (sy * -sz) >> 12;
  m.m[0][0] = low16((cy * cz) >> 12);
  m.m[0][1] = low16((-sz * cy) >> 12);
  m.m[0][2] = low16(sy);
  m.m[1][0] = low16(((cx * sz) >> 12) - ((w * sx) >> 12));
  m.m[1][1] = low16(((cx * cz) >> 12) + ((u * sx) >> 12));
  m.m[1][2] = low16((-(cy * sx)) >> 12);
  m.m[2][0] = low16(((sx * sz) >> 12) + ((w * cx) >> 12));
  m.m[2][1] = low16(((cz * sx) >> 12) - ((u * cx) >> 12));
  m.m[2][2] = low16((cx * cy) >> 12);
}
}  // namespace qv

namespace {
void set_rows(MATRIX& m, int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  const int entries[9] = {a, b, c, d, e, f, g, h, i};
  for (int k = 0; k < 9; ++k) m.m[k / 3][k % 3] = low16(entries[k]);
}
}  // namespace

void matrix_set_rotation_x(std::int16_t angle, MATRIX& result) {
  const int s = qv::angle_sine(angle), c = qv::angle_cosine(angle);
  set_rows(result, 4096, 0, 0, 0, c, -s, 0, s, c);
}

void matrix_set_rotation_y(std::int16_t angle, MATRIX& result) {
  const int s = qv::angle_sine(angle), c = qv::angle_cosine(angle);
  set_rows(result, c, 0, -s, 0, 4096, 0, s, 0, c);
}

void matrix_set_rotation_z(std::int16_t angle, MATRIX& result) {
  const int s = qv::angle_sine(angle), c = qv::angle_cosine(angle);
  set_rows(result, c, -s, 0, s, c, 0, 0, 0, 4096);
}

void matrix_set_rotation_yxz(const SVECTOR& angles, MATRIX& result) {
  MATRIX z{}, y{};
  matrix_set_rotation_x(angles.vx, result);
  matrix_set_rotation_z(angles.vz, z);
  // Builds X x Z in place, then puts Y in front, so a column vector meets Z first.
  qv::matrix_multiply_rotation(result, z, result);
  matrix_set_rotation_y(angles.vy, y);
  qv::matrix_multiply_rotation(y, result, result);
}

// Entries blend separately and are not made unit length again: halfway across a quarter turn, a
// row (4096, 0) becomes (2048, 2048), about 2896 long.
void matrix_interpolate(const MATRIX& a, const MATRIX& b, MATRIX& result, int t) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) result.m[i][j] = low16(lerp32(a.m[i][j], b.m[i][j], t));
}

// The code byte of result is left as it was.
void color_lerp_cvector(const CVECTOR& a, const CVECTOR& b, CVECTOR& result, int t) {
  result.r = static_cast<std::uint8_t>(lerp32(a.r, b.r, t));
  result.g = static_cast<std::uint8_t>(lerp32(a.g, b.g, t));
  result.b = static_cast<std::uint8_t>(lerp32(a.b, b.b, t));
}

std::uint16_t color_lerp_rgb555(std::uint16_t a, std::uint16_t b, int t) {
  std::uint32_t out = a & 0x8000u;
  for (int shift = 0; shift <= 10; shift += 5) {
    const std::int32_t channel = lerp32((a >> shift) & 31, (b >> shift) & 31, t);
    // The mask keeps a channel from spilling into its neighbour when t is out of range.
    out |= (static_cast<std::uint32_t>(channel) & 31u) << shift;
  }
  return static_cast<std::uint16_t>(out);
}

// Takes the shorter way round and stops at the target instead of passing it; an exact half turn
// goes without crossing zero.
std::int16_t angle_approach(std::int16_t current, std::int16_t target, int step) {
  if (current == target) return target;
  if (target > current) {
    if (target - current <= 2048) {
      const std::int16_t next = low16(static_cast<std::int64_t>(current) + step);
      return next <= target ? next : target;
    }
    const std::int16_t next = low16((static_cast<std::int64_t>(current) - step) & 4095);
    // A value below 2048 has not crossed zero yet. From 100 to 4000 in steps of 50 it goes 50, 0,
    // 4046, then 4000, as 3996 would pass the target.
    return (next < 2048 || next > target) ? next : target;
  }
  if (current - target <= 2048) {
    const std::int16_t next = low16(static_cast<std::int64_t>(current) - step);
    return next >= target ? next : target;
  }
  const std::int16_t next = low16((static_cast<std::int64_t>(current) + step) & 4095);
  return (next <= 2048 && next >= target) ? target : next;
}

void angle_to_forward_xz(std::int16_t angle, QvVecXZs& result) {
  result.x = low16(-qv::angle_sine(angle));
  result.z = low16(-qv::angle_cosine(angle));
}

bool angle_within_tolerance(int a, int b, std::int16_t tolerance) {
  // The masked difference is near 0 or near 4096 when the angles are close: 4090 and 5 give 4085,
  // within a tolerance of 16.
  const int d = wrap32(static_cast<std::int64_t>(a) - b) & 4095;
  return d <= tolerance || d >= 4096 - tolerance;
}

// Order matters: 100 against 4000 gives 196 and true, the reverse gives 3900 and false.
bool angle_mod_delta_le_half_turn(int a, int b) {
  return (wrap32(static_cast<std::int64_t>(a) - b) & 4095) <= 2048;
}

// The amount to add to a to reach b: 4000 to 100 gives 196. For a half turn, 0 to 2048 gives -2048
// and 2048 to 0 gives 2048.
std::int16_t angle_shortest_delta(int a, int b) {
  const int c = (b & 4095) - (a & 4095);
  if (c >= 2048) return static_cast<std::int16_t>(c - 4096);
  if (c <= -2048) return static_cast<std::int16_t>(c + 4096);
  return static_cast<std::int16_t>(c);
}

// Undoes angle_to_forward_xz to within rounding. The ratio alone cannot tell opposite directions
// apart, so positive z adds half a turn; a zero vector gives 1024.
int vector_xz_to_angle(int x, int z) {
  if (z == 0) return x > 0 ? 3072 : 1024;
  const std::int32_t scaled = wrap32(static_cast<std::int64_t>(x) * 4096);
  if (z > 0) return qv::fixed_arctangent(scaled / z) + 2048;
  // The console computed z = -1 as a negation, so the one quotient that overflows never traps.
  const std::int32_t ratio = z == -1 ? wrap32(-static_cast<std::int64_t>(scaled)) : scaled / z;
  return qv::fixed_arctangent(ratio) & 4095;
}

// The shift keeps the squares within 32 bits for lengths below 524288. The result is a multiple of
// 8: (3000, 4000) gives 4984.
int fixed_vector2_length(int x, int z) {
  const std::int64_t sx = x >> 3, sz = z >> 3;
  const std::uint32_t sum =
      static_cast<std::uint32_t>(wrap32(sx * sx)) + static_cast<std::uint32_t>(wrap32(sz * sz));
  return qv::length_square_root(sum) << 3;
}

int fixed_vector3_length(int x, int y, int z) {
  const std::int64_t sx = x >> 3, sy = y >> 3, sz = z >> 3;
  const std::uint32_t sum = static_cast<std::uint32_t>(wrap32(sx * sx)) +
                            static_cast<std::uint32_t>(wrap32(sy * sy)) +
                            static_cast<std::uint32_t>(wrap32(sz * sz));
  return qv::length_square_root(sum) << 3;
}

// Tilts +z by the negated pitch, then turns it by the yaw. Zero angles give (0, 0, 4096), while
// angle_to_forward_xz faces negative z at 0.
void pitch_yaw_to_forward_vector(const SVECTOR& angles, SVECTOR& result) {
  MATRIX pitch{}, yaw{};
  matrix_set_rotation_x(low16(-static_cast<int>(angles.vx) & 4095), pitch);
  const VECTOR turned = qv::matrix_apply_rotation(pitch, SVECTOR{0, 0, 4096, 0});
  const SVECTOR cut{low16(turned.vx), low16(turned.vy), low16(turned.vz), 0};
  matrix_set_rotation_y(angles.vy, yaw);
  const VECTOR forward = qv::matrix_apply_rotation(yaw, cut);
  result = SVECTOR{low16(forward.vx), low16(forward.vy), low16(forward.vz), 0};
}

// With a shift of 11, a factor of 2048 keeps the length and 4096 doubles it.
void vector2s_scale_shift11(std::int16_t factor, QvVecXZs& v) {
  v.x = low16((v.x * factor) >> 11);
  v.z = low16((v.z * factor) >> 11);
}

void vector3s_scale_shift12(std::int16_t factor, SVECTOR& v) {
  v.vx = low16((v.vx * factor) >> 12);
  v.vy = low16((v.vy * factor) >> 12);
  v.vz = low16((v.vz * factor) >> 12);
  v.pad = 0;
}

// The height, vy, is left alone.
void vector3i_add_xz(VECTOR& position, const QvVecXZs& step) {
  position.vx = wrap32(static_cast<std::int64_t>(position.vx) + step.x);
  position.vz = wrap32(static_cast<std::int64_t>(position.vz) + step.z);
}
