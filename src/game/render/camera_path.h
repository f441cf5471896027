// src/game/render/camera_path.h: scripted camera moves along a list of points, one step per drawn frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "src/lib/console_types.h"

// One point of a path; a position x of -1 ends the path.
struct QvCameraPathPoint {
  VECTOR position;
  SVECTOR rotation;  // pitch, yaw, roll
  std::int16_t speed;  // world units per step
  std::int16_t unknown_1a;
};
static_assert(sizeof(QvCameraPathPoint) == 28);

// Positions and angles are stepped in 4-bit fixed point (times 16).
struct QvCameraPathState {
  std::span<const QvCameraPathPoint> points;
  VECTOR position;
  SVECTOR rotation;
  VECTOR position_fixed;
  VECTOR rotation_fixed;
  VECTOR position_delta;
  VECTOR rotation_delta;
  std::int16_t point_index;  // the next point to head for
  std::int16_t unknown_5e;
  std::int32_t frames_remaining;  // -1 once the path has ended
};

// Starts from the player's view and heads for point 0.
void camera_path_begin(QvCameraPathState* state, std::span<const QvCameraPathPoint> points);
// Advances one frame; nothing once the path has ended.
void camera_path_step(QvCameraPathState* state, std::int32_t y_offset);
// 0, or -1 at the end marker (or past the last point).
int camera_path_prepare_segment(QvCameraPathState* state, const QvCameraPathPoint* point);
void camera_path_publish_fixed(QvCameraPathState* state);
void camera_path_advance_pose(QvCameraPathState* state, std::int32_t y_offset);
