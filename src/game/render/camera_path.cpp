// src/game/render/camera_path.cpp: scripted camera moves along a list of points, one step per drawn frame.
#include "src/game/render/camera_path.h"

#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"

// The game's per-step values are 32-bit products that wrap.
using qv::wrap32;

// Scales the whole-unit pose by 16 into the fixed-point copies. camera_path_advance_pose rebuilds
// the pose from those copies, so code that sets position or rotation directly must call this
// afterwards, or the next step overwrites its change.
void camera_path_publish_fixed(QvCameraPathState* state) {
  state->position_fixed = {state->position.vx * 16, state->position.vy * 16, state->position.vz * 16, 0};
  state->rotation_fixed = {state->rotation.vx * 16, state->rotation.vy * 16, state->rotation.vz * 16, 0};
}

// A segment of no steps (a point at the current position, a speed of 0 or less, a segment shorter than
// its speed) would divide by zero: its deltas land the pose exactly on the point in one advance.
static void prepare_landing(QvCameraPathState* state, const QvCameraPathPoint* point) {
  const VECTOR& p = point->position;
  // Measured from the fixed position, so a leftover fraction is absorbed: from 1607 to x 103 the
  // delta is 1648 - 1607 = 41.
  state->position_delta = {wrap32(std::int64_t{p.vx} * 16 - state->position_fixed.vx),
                           wrap32(std::int64_t{p.vy} * 16 - state->position_fixed.vy),
                           wrap32(std::int64_t{p.vz} * 16 - state->position_fixed.vz), 0};
  state->rotation_delta = {angle_shortest_delta(state->rotation.vx, point->rotation.vx) * 16,
                           angle_shortest_delta(state->rotation.vy, point->rotation.vy) * 16,
                           angle_shortest_delta(state->rotation.vz, point->rotation.vz) * 16, 0};
  state->frames_remaining = 0;
}

// A null point, which path_point gives outside the list, ends the path just as the marker does.
// Otherwise the segment is measured from the current pose, not from the previous point.
int camera_path_prepare_segment(QvCameraPathState* state, const QvCameraPathPoint* point) {
  if (point == nullptr || point->position.vx == -1) {
    state->frames_remaining = -1;
    return -1;
  }
  const std::int32_t dx = point->position.vx - state->position.vx;
  const std::int32_t dy = point->position.vy - state->position.vy;
  const std::int32_t dz = point->position.vz - state->position.vz;
  const std::int32_t length = fixed_vector3_length(dx, dy, dz);
  const std::int32_t speed = point->speed;
  // Past this test length >= speed >= 1, so the divisions by length and by frames below cannot
  // divide by zero.
  if (speed <= 0 || length < speed) {
    prepare_landing(state, point);
    return 0;
  }
  // For dx 300, dz 400 and speed 100 the length is 500, giving deltas of 960 and 1280, or 60 and
  // 80 units per step.
  state->position_delta = {wrap32(std::int64_t{dx} * speed * 16) / length,
                           wrap32(std::int64_t{dy} * speed * 16) / length,
                           wrap32(std::int64_t{dz} * speed * 16) / length, 0};
  const std::int32_t frames = length / speed;
  state->frames_remaining = frames;
  // Multiplying by 16 before dividing keeps sixteenths: a turn of 100 over 6 steps gives 266, or
  // 16.625 a step, instead of 16.
  state->rotation_delta = {angle_shortest_delta(state->rotation.vx, point->rotation.vx) * 16 / frames,
                           angle_shortest_delta(state->rotation.vy, point->rotation.vy) * 16 / frames,
                           angle_shortest_delta(state->rotation.vz, point->rotation.vz) * 16 / frames, 0};
  return 0;
}

static const QvCameraPathPoint* path_point(const QvCameraPathState* state, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= state->points.size()) return nullptr;
  return &state->points[static_cast<std::size_t>(index)];
}

// The span is only a view, so the caller's array must outlive the path. An empty one leaves
// frames_remaining at -1, and camera_path_step then does nothing.
void camera_path_begin(QvCameraPathState* state, std::span<const QvCameraPathPoint> points) {
  state->points = points;
  state->position = player_state.camera_position;
  state->rotation = player_state.camera_rotation;
  state->point_index = 0;
  camera_path_publish_fixed(state);
  camera_path_prepare_segment(state, path_point(state, 0));
  state->point_index = 1;
  // The first segment gets no advance on its preparing step, so a landing segment counts one step here.
  if (state->frames_remaining == 0) state->frames_remaining = 1;
}

void camera_path_advance_pose(QvCameraPathState* state, std::int32_t y_offset) {
  VECTOR& f = state->position_fixed;
  VECTOR& r = state->rotation_fixed;
  f.vx = wrap32(std::int64_t{f.vx} + state->position_delta.vx);
  f.vy = wrap32(std::int64_t{f.vy} + state->position_delta.vy);
  f.vz = wrap32(std::int64_t{f.vz} + state->position_delta.vz);
  r.vx = wrap32(std::int64_t{r.vx} + state->rotation_delta.vx);
  r.vy = wrap32(std::int64_t{r.vy} + state->rotation_delta.vy);
  r.vz = wrap32(std::int64_t{r.vz} + state->rotation_delta.vz);
  // The offset goes into the published position only, so it does not build up in position_fixed
  // with each step.
  state->position = {f.vx >> 4, (f.vy >> 4) + y_offset, f.vz >> 4, 0};
  // The unsigned shift and the mask wrap angles into 0 to 4095: a fixed value of -16 becomes 4095.
  state->rotation = {static_cast<std::int16_t>((static_cast<std::uint32_t>(r.vx) >> 4) & 4095),
                     static_cast<std::int16_t>((static_cast<std::uint32_t>(r.vy) >> 4) & 4095),
                     static_cast<std::int16_t>((static_cast<std::uint32_t>(r.vz) >> 4) & 4095), 0};
}

void camera_path_step(QvCameraPathState* state, std::int32_t y_offset) {
  if (state->frames_remaining == -1) return;
  // At 0 the decrement leaves -1 for a moment, but camera_path_prepare_segment sets the counter on
  // each of its paths. At the end of the path the return skips the advance, so the last pose
  // stays.
  if (state->frames_remaining-- == 0) {
    const int result = camera_path_prepare_segment(state, path_point(state, state->point_index));
    ++state->point_index;
    if (result == -1) return;
  }
  camera_path_advance_pose(state, y_offset);
}
