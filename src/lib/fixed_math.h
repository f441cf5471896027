// src/lib/fixed_math.h: the game's fixed-point maths: 12-bit angles, sine, arctangent, square root,
// rotation matrices, interpolations and vector helpers (4096 = 1.0 throughout).
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

constexpr int QV_QUARTER_SINE_COUNT = 1024;
constexpr int QV_SQUARE_ROOT_TABLE_COUNT = 192;

namespace qv {
// The console's 32-bit registers: a sum or product taken in 64 bits keeps its low 32 bits, so any
// value a mod passes gives the console's bits instead of undefined behaviour.
constexpr std::int32_t wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
// a + b in a 32-bit register: positions and velocities move by this, so a record a mod or a raw
// write left near the limit wraps around as on the console.
constexpr std::int32_t wrap_add(std::int32_t a, std::int64_t b) { return wrap32(std::int64_t{a} + b); }

// Entry i = round(4096 sin(2 pi i / 4096)) for the first quarter turn.
extern const std::int16_t quarter_sine[QV_QUARTER_SINE_COUNT];

// Only the low 12 bits of the angle's magnitude count; the sine is negated for negative angles.
int angle_sine(int angle);
int angle_cosine(int angle);
// The angle of a 4096-based ratio, about -1021 to 1021 (0 gives 1).
int fixed_arctangent(int ratio);
int length_square_root(std::uint32_t value);

// result = a x b, saturating each entry; result may be a or b. Translations untouched.
void matrix_multiply_rotation(const MATRIX& a, const MATRIX& b, MATRIX& result);
// Scales column j by factors[j] (wrapping to 16 bits, not clamping).
void matrix_scale_axes(MATRIX& matrix, const VECTOR& factors);
// The rotation rows applied to v; the translation is not added; pad 0.
VECTOR matrix_apply_rotation(const MATRIX& matrix, const SVECTOR& v);
// Rx(angles.vx) x Ry(angles.vy) x Rz(angles.vz).
void matrix_set_rotation_xyz(const SVECTOR& angles, MATRIX& result);
}  // namespace qv

// The rotation builders never touch the translation.
void matrix_set_rotation_x(std::int16_t angle, MATRIX& result);
void matrix_set_rotation_y(std::int16_t angle, MATRIX& result);
void matrix_set_rotation_z(std::int16_t angle, MATRIX& result);
// Turns about Z first, then X, then Y.
void matrix_set_rotation_yxz(const SVECTOR& angles, MATRIX& result);

// Interpolations: a + ((b - a) t >> 12), t normally 0 to 4096.
void matrix_interpolate(const MATRIX& a, const MATRIX& b, MATRIX& result, int t);
void color_lerp_cvector(const CVECTOR& a, const CVECTOR& b, CVECTOR& result, int t);
// Channels in bits 0-4, 5-9, 10-14; bit 15 of the result is bit 15 of a.
std::uint16_t color_lerp_rgb555(std::uint16_t a, std::uint16_t b, int t);

// Angle helpers; the caller keeps current and target in 0 to 4095.
std::int16_t angle_approach(std::int16_t current, std::int16_t target, int step);
// (-sin a, -cos a): angle 0 faces negative z.
void angle_to_forward_xz(std::int16_t angle, QvVecXZs& result);
bool angle_within_tolerance(int a, int b, std::int16_t tolerance);
bool angle_mod_delta_le_half_turn(int a, int b);
// From -2048 to 2048.
std::int16_t angle_shortest_delta(int a, int b);
int vector_xz_to_angle(int x, int z);

// Lengths from components shifted down by 3 (so large vectors lose their low bits).
int fixed_vector2_length(int x, int z);
int fixed_vector3_length(int x, int y, int z);
// The unit forward vector for a pitch (angles.vx) and yaw (angles.vy); pad 0.
void pitch_yaw_to_forward_vector(const SVECTOR& angles, SVECTOR& result);
void vector2s_scale_shift11(std::int16_t factor, QvVecXZs& v);
void vector3s_scale_shift12(std::int16_t factor, SVECTOR& v);
void vector3i_add_xz(VECTOR& position, const QvVecXZs& step);
