// src/lib/console_types.h: the console's vector, matrix and colour records shared by all game code.
#pragma once
#include <cstdint>

// A fixed-point position or vector: three signed 32-bit coordinates and a pad.
struct VECTOR {
  std::int32_t vx, vy, vz, pad;
};
static_assert(sizeof(VECTOR) == 16);

// A short vector or rotation: three signed 16-bit values and a pad.
struct SVECTOR {
  std::int16_t vx, vy, vz, pad;
};
static_assert(sizeof(SVECTOR) == 8);

// A 3 by 3 rotation of 16-bit entries (4096 = 1.0), stored row by row, then a translation.
struct MATRIX {
  std::int16_t m[3][3];
  std::int32_t t[3];
};
static_assert(sizeof(MATRIX) == 32);

// A colour: red, green, blue and a code byte.
struct CVECTOR {
  std::uint8_t r, g, b, cd;
};
static_assert(sizeof(CVECTOR) == 4);

// Two signed 16-bit screen coordinates.
struct DVECTOR {
  std::int16_t vx, vy;
};
static_assert(sizeof(DVECTOR) == 4);

// An XZ direction or step (4096 = 1.0 where it is a unit direction).
struct QvVecXZs {
  std::int16_t x, z;
};
static_assert(sizeof(QvVecXZs) == 4);

// A point on the floor plane in world units.
struct QvVecXZ {
  std::int32_t x, z;
};
static_assert(sizeof(QvVecXZ) == 8);

struct QvVec3s {
  std::int16_t x, y, z;
};
static_assert(sizeof(QvVec3s) == 6);
