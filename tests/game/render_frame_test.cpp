// tests/game/render_frame_test.cpp: one frame of play built, handed over and paced.
#include "src/game/render_frame.h"

#include <cstring>

#include <optional>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/ext/extensions.h"
#include "port/platform/clock.h"
#include "port/platform/frame_handover.h"
#include "port/platform/host.h"
#include "port/renderer/render_switches.h"
#include "src/game/display.h"
#include "src/game/frame_pacer.h"
#include "src/game/geometry_render.h"
#include "src/game/map_grids.h"
#include "src/game/player.h"
#include "src/game/render.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/recording_backend.h"

namespace {
// Fixture that renders whole frames on a fake clock. By default the frames land in a FrameRecorder
// sink; a test that needs the renderer itself calls start_recorder and removes the sink.
class RenderFrame : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    // Set after the host reset, so that ticks are counted from the fake clock's present time.
    qv::host.clock_start = fake.now();
    recorder_slot.emplace();
    render_reset_module_state();
    render_frame_reset_module_state();
    geometry_render_reset_module_state();
    frame_pacer_reset_module_state();
    player_state = QvPlayerState{};
    // Nonzero cells do not occlude, so the grid starts fully open and a test makes an occluder by
    // clearing a cell.
    std::memset(map_collision_grid, 1, sizeof map_collision_grid);
    qv::render_dynamic_lights = false;
    qv::render_light_occlusion = true;
    display_initialize();
  }
  void TearDown() override {
    // Teardown runs backwards through the setup: the renderer stops and the recorder goes before
    // the host state is reset, and SDL quits last.
    qv::renderer_stop();
    recorder_slot.reset();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  // The log is shared with the backend handed to the renderer, so a test can go on reading it
  // after each frame. The check is an EXPECT because a gtest ASSERT cannot be used in a function
  // that returns a value.
  std::shared_ptr<qvtest::RenderRecording> start_recorder() {
    auto log = std::make_shared<qvtest::RenderRecording>();
    EXPECT_TRUE(qv::renderer_start(qvtest::make_render_recorder(log)));
    return log;
  }

  qvtest::FakeClock fake;
  std::optional<qvtest::FrameRecorder> recorder_slot;  // made after the host reset, which drops sinks
  const qvtest::FrameRecorder& recorder() const { return *recorder_slot; }
};

TEST_F(RenderFrame, HandsOverOneFrameSeenFromTheCamera) {
  game_graphics_runtime.render_state.lighting.far_g = 77;
  const VECTOR position{4100, -300, 9000, 0};
  const SVECTOR rotation{-100, 1000, 0, 0};
  render_frame(&position, &rotation);
  EXPECT_EQ(game_graphics_runtime.display_state.buffer_index, QV_DISPLAY_BUFFER_FIRST);
  ASSERT_EQ(recorder().frames().size(), 1u);
  const qvtest::RecordedFrame& frame = recorder().frames()[0];
  ASSERT_TRUE(frame.camera);
  EXPECT_EQ(frame.camera->position.vx, 4100);
  EXPECT_EQ(frame.camera->rotation.vy, 1000);
  EXPECT_EQ(frame.camera->projection.distance, 200);
  EXPECT_EQ(frame.camera->fog.g, 77);
  EXPECT_EQ(frame.style.blend, 1);
  EXPECT_EQ(frame.style.area_w, 320);
  // The view cell is the camera position in cells of 2000 units: 4100 / 2000 = 2 and 9000 / 2000 =
  // 4.
  EXPECT_EQ(game_graphics_runtime.render_state.view_cell[0], 2);
  EXPECT_EQ(game_graphics_runtime.render_state.view_cell[1], 4);
  // The compass model turns against the camera. The negated yaw is wrapped to 12 bits: -1000 &
  // 0xFFF = 3096.
  EXPECT_EQ(hud_models[0].rotation.vz, (-1000) & 0xFFF);
  // The part stamp is back at rest.
  EXPECT_EQ(qv::render_entity_tag, 0);
  EXPECT_EQ(qv::render_entity_identity, 0u);
  EXPECT_FALSE(qv::render_camera_fixed);

  // Null pointers keep the view.
  render_frame(nullptr, nullptr);
  EXPECT_EQ(game_graphics_runtime.display_state.buffer_index, QV_DISPLAY_BUFFER_SECOND);
  ASSERT_EQ(recorder().frames().size(), 2u);
  EXPECT_EQ(recorder().frames()[1].camera->position.vz, 9000);
}

TEST_F(RenderFrame, GaugeWidthsAndStatusIcons) {
  struct Case {
    std::uint16_t hp, max_hp, mp, max_mp;
    std::int16_t attack, magic;
    std::uint32_t flags;
    std::int16_t widths[4];
    int icon;  // shown status row, -1 none
  };
  // The first two widths are value * 50 / maximum, so 30 of 60 gives 25; a maximum of 0 counts as
  // 1, so 7 of 0 gives 350. The last two are charge / 100 on the unsigned value, so -1 reads as
  // 65535 and gives 655. When two status flags are set, a single icon row is shown.
  const Case cases[] = {
      {30, 60, 100, 100, 250, 99, 0, {25, 50, 2, 0}, -1},
      {7, 0, 0, 1, 0, 0, QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_POISON, {350, 0, 0, 0}, 7},
      {60, 3000, 0, 0, -1, 1000, QV_PLAYER_STATUS_POISON | QV_PLAYER_STATUS_SLOWED, {1, 0, 655, 10}, 4},
      {0, 10, 0, 10, 0, 0, QV_PLAYER_STATUS_SLOWED | QV_PLAYER_STATUS_DARKNESS, {0, 0, 0, 0}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hp " << c.hp << "/" << c.max_hp);
    player_state.hud_gauges_enabled = 1;
    // The vitals are filled by position with each maximum before its current value, the reverse of
    // the order in Case.
    player_state.vitals = {c.max_hp, c.hp, c.max_mp, c.mp};
    // The charges are read as their first unsigned 16-bit value.
    std::memcpy(&player_state.attack_charge_state, &c.attack, sizeof c.attack);
    std::memcpy(&player_state.magic_charge, &c.magic, sizeof c.magic);
    player_state.status_effect_flags = c.flags;
    render_frame(nullptr, nullptr);
    // Rows 0 to 3 are the gauges, 4 to 7 the status icons, and 8 to 11 are shown whenever the
    // gauges are on.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(hud_sprites[row].sprite.w, c.widths[row]) << row;
    for (int row = 4; row <= 7; ++row) EXPECT_EQ(hud_sprites[row].state, row == c.icon ? 1 : 0) << row;
    for (int row = 8; row <= 11; ++row) EXPECT_EQ(hud_sprites[row].state, 1);
  }
}

TEST_F(RenderFrame, WithoutGaugesOnlyTheCompassFollowsItsSwitch) {
  player_state.hud_gauges_enabled = 0;
  // With gauges on, this flag would light an icon, so the hidden rows below show that the gauge
  // switch covers the icons too.
  player_state.status_effect_flags = QV_PLAYER_STATUS_CURSE;
  player_state.compass_enabled = 0x101;  // only the low byte counts
  render_frame(nullptr, nullptr);
  for (int row = 0; row <= 11; ++row) EXPECT_EQ(hud_sprites[row].state, QV_SPRITE_HIDDEN) << row;
  EXPECT_EQ(hud_sprites[12].state, 1);
  EXPECT_EQ(hud_models[0].state, 1);
  EXPECT_EQ(hud_sprites[13].state, QV_SPRITE_END);
  player_state.compass_enabled = 0;
  render_frame(nullptr, nullptr);
  EXPECT_EQ(hud_sprites[12].state, 0);
  EXPECT_EQ(hud_models[0].state, 0);
}

TEST_F(RenderFrame, OccludersFollowTheCollisionGridWhileLightsAndOcclusionAreOn) {
  auto log = start_recorder();
  // Without a sink the frames go to the started renderer, where the log sees them.
  qv::frame_handover_set_sink(nullptr);
  map_collision_grid[5 + 7 * 100] = 0;
  qv::render_dynamic_lights = true;
  // Both switches are needed: with lights on but occlusion off, no occluders are sent.
  qv::render_light_occlusion = false;
  render_frame(nullptr, nullptr);
  EXPECT_TRUE(log->occluders.empty());
  qv::render_light_occlusion = true;
  render_frame(nullptr, nullptr);
  ASSERT_EQ(log->occluders.size(), 10000u);
  EXPECT_EQ(log->occluder_width, 100);
  EXPECT_EQ(log->occluder_cell, 2000.0f);
  // The grid is 100 by 100, indexed x + z * 100, and the occluder value is the inverse of the
  // cell: the cleared cell gives 1, its open neighbour 0.
  EXPECT_EQ(log->occluders[5 + 7 * 100], 1);
  EXPECT_EQ(log->occluders[6 + 7 * 100], 0);
  EXPECT_EQ(log->batches.size(), 2u);
}

TEST_F(RenderFrame, ReturnsAfterOnePresentTickAndTheUpdatePeriod) {
  const std::uint64_t start = qv::host_clock_tick();
  // Pacing is measured from this mark, so it is set to the current tick to make the first deadline
  // start + world_update_vblanks.
  frame_pacer_mark = start;
  render_frame(nullptr, nullptr);
  ASSERT_EQ(recorder().frames().size(), 1u);
  EXPECT_EQ(qv::ticks_of_ns(recorder().frames()[0].time), start + 1);  // presented at the next tick
  EXPECT_EQ(qv::host_clock_tick(), start + qv::world_update_vblanks);
  EXPECT_EQ(frame_pacer_mark, start + qv::world_update_vblanks);

  // A late frame is presented at once after its tick, and paced from the previous mark.
  fake.advance(6 * qv::NS_PER_SECOND / 60);
  render_frame(nullptr, nullptr);
  // Presenting takes one more tick, to start + 11. The deadline, 4 past the old mark, was start +
  // 8 and is already gone, so there is no further wait and the mark moves to the current tick.
  EXPECT_EQ(qv::host_clock_tick(), start + 4 + 6 + 1);
  EXPECT_EQ(frame_pacer_mark, start + 11);
}
}  // namespace
