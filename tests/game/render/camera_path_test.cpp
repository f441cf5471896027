// tests/game/render/camera_path_test.cpp: scripted camera moves: segment steps, turns, the end and segments of no steps.
#include "src/game/render/camera_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/game/player/player.h"

namespace {

// The single yaw goes in the second rotation component, so paths built here turn about y alone.
QvCameraPathPoint point(std::int32_t x, std::int32_t y, std::int32_t z, std::int16_t yaw, std::int16_t speed) {
  return {{x, y, z, 0}, {0, yaw, 0, 0}, speed, 0};
}
// A step that reads this all -1 point sets frames_remaining to -1, which the tests below take as
// the end of the path.
QvCameraPathPoint end_marker() { return {{-1, -1, -1, -1}, {-1, -1, -1, -1}, -1, -1}; }

// Call this before camera_path_begin, which is given no start position: the first segment runs
// from the camera held in player_state.
void start_at(std::int32_t x, std::int32_t y, std::int32_t z, std::int16_t yaw) {
  player_state = QvPlayerState{};
  player_state.camera_position = {x, y, z, 0};
  player_state.camera_rotation = {0, yaw, 0, 0};
}

TEST(CameraPath, ThousandUnitsAtSpeedHundredStepsNineTimesAndEndsShort) {
  start_at(0, 0, 0, 0);
  const std::vector<QvCameraPathPoint> path = {point(1000, 0, 0, 0, 100), end_marker()};
  QvCameraPathState state{};
  camera_path_begin(&state, path);
  // Deltas carry four fraction bits, so 1612 stands for 100.75 units a step.
  EXPECT_EQ(state.position_delta.vx, 1612);
  EXPECT_EQ(state.frames_remaining, 9);
  // Beginning the path already consumes point 0, so the index names the next one to read, here the
  // end marker.
  EXPECT_EQ(state.point_index, 1);
  for (int step = 1; step <= 9; ++step) {
    camera_path_step(&state, 0);
    // The fraction builds up across steps: nine steps give 14508 >> 4 = 906, where nine steps cut
    // to 100 would give 900.
    EXPECT_EQ(state.position.vx, 1612 * step >> 4) << step;
  }
  EXPECT_EQ(state.frames_remaining, 0);
  camera_path_step(&state, 0);  // reads the end marker
  EXPECT_EQ(state.frames_remaining, -1);
  EXPECT_EQ(state.position.vx, 906);
  const QvCameraPathState ended = state;
  camera_path_step(&state, 0);
  EXPECT_EQ(state.position.vx, ended.position.vx);
  EXPECT_EQ(state.rotation.vy, ended.rotation.vy);
  EXPECT_EQ(state.point_index, ended.point_index);
}

TEST(CameraPath, YawTurnsForwardThroughZeroAndStaysInRange) {
  start_at(0, 0, 0, 4000);
  const std::vector<QvCameraPathPoint> path = {point(0, 0, 1000, 100, 100), end_marker()};
  QvCameraPathState state{};
  camera_path_begin(&state, path);
  // The turn from 4000 to 100 is -3900, which wraps to 196 of the 4096 units in a circle; over
  // nine steps that is 348 in sixteenths.
  EXPECT_EQ(state.rotation_delta.vy, 196 * 16 / 9);
  int previous = state.rotation.vy;
  while (state.frames_remaining != -1) {
    camera_path_step(&state, 0);
    for (int angle : {state.rotation.vx, state.rotation.vy, state.rotation.vz}) {
      EXPECT_GE(angle, 0);
      EXPECT_LE(angle, 4095);
    }
    // Masking the difference keeps the wrap a small forward turn: 4087 to 12 is -4075, or 21 after
    // the mask. The equality covers the last step, which only reads the end marker.
    EXPECT_TRUE(state.rotation.vy == previous || ((state.rotation.vy - previous) & 4095) < 2048);
    previous = state.rotation.vy;
  }
  EXPECT_LT(state.rotation.vy, 200);  // went through 0, not back through 2048
}

TEST(CameraPath, YOffsetIsAddedToTheSteppedHeight) {
  start_at(0, -1000, 0, 0);
  const std::vector<QvCameraPathPoint> path = {point(0, -1000, 1000, 0, 100), end_marker()};
  QvCameraPathState state{};
  camera_path_begin(&state, path);
  camera_path_step(&state, 40);
  // The path has no height change, so the result is the start height plus the offset: -1000 + 40.
  EXPECT_EQ(state.position.vy, -960);
}

// Segments that would take no steps land on their point in exactly one step, first in the path or later.
TEST(CameraPath, SegmentsOfNoStepsLandOnTheirPointInOneStep) {
  struct Case {
    const char* name;
    std::int32_t dx;  // the point's offset from where the camera stands
    std::int16_t speed;
  } cases[] = {
      {"length 0", 0, 100}, {"speed 0", 3500, 0}, {"negative speed", 3500, -5}, {"shorter than its speed", 50, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_at(500, -200, 700, 0);
    std::vector<QvCameraPathPoint> path = {point(500 + c.dx, -200, 700, 1024, c.speed), end_marker()};
    QvCameraPathState state{};
    camera_path_begin(&state, path);
    camera_path_step(&state, 0);
    EXPECT_EQ(state.position.vx, 500 + c.dx);
    EXPECT_EQ(state.position.vy, -200);
    EXPECT_EQ(state.position.vz, 700);
    EXPECT_EQ(state.rotation.vy, 1024);
    camera_path_step(&state, 0);
    EXPECT_EQ(state.frames_remaining, -1);

    // After an ordinary segment, which ends short of its point: the step that starts it lands.
    start_at(500, -200, -1300, 0);
    // The first segment covers 2000 units at speed 1000, enough for real steps. The second point's
    // position is a placeholder, filled in once the camera has stopped.
    path = {point(500, -200, 700, 0, 1000), point(0, 0, 0, 3000, c.speed), end_marker()};
    camera_path_begin(&state, path);
    while (state.frames_remaining != 0) camera_path_step(&state, 0);
    // The offset has to count from where the camera really stopped, not from the first point. The
    // edit takes effect after camera_path_begin because the state reads the caller's vector, which
    // must therefore outlive the stepping.
    path[1].position = {state.position.vx + c.dx, state.position.vy, state.position.vz, 0};
    const VECTOR target = path[1].position;
    camera_path_step(&state, 0);
    EXPECT_EQ(state.position.vx, target.vx);
    EXPECT_EQ(state.position.vz, target.vz);
    EXPECT_EQ(state.rotation.vy, 3000);
    camera_path_step(&state, 0);
    EXPECT_EQ(state.frames_remaining, -1);
    EXPECT_EQ(state.position.vx, target.vx);
  }
}

TEST(CameraPath, PathWithoutEndMarkerEndsAfterItsLastPoint) {
  start_at(0, 0, 0, 0);
  const std::vector<QvCameraPathPoint> path = {point(0, 0, 0, 0, 100)};
  QvCameraPathState state{};
  camera_path_begin(&state, path);
  // The zero-length segment lands on this step; the next one runs out of points and ends the path
  // just as a marker would.
  camera_path_step(&state, 0);
  camera_path_step(&state, 0);
  EXPECT_EQ(state.frames_remaining, -1);
}

}  // namespace
