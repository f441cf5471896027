// tests/game/render/display_test.cpp: display set-up, system-screen pictures and the colour presets.
#include "src/game/render/display.h"

#include <cstdlib>
#include <optional>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "port/platform/host/host.h"
#include "src/game/player/player.h"
#include "src/game/render/lighting.h"
#include "src/game/render/render.h"
#include "src/lib/memory_arena.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/scene_models.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tim_builder.h"

namespace {
// Gives each test a reset host, render module and transition state, a fake clock and a recorder
// whose frames show what was drawn. SDL is started for events only.
class Display : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    // This follows the host reset, so that the clock's start is the fake time and is not reset
    // again.
    qv::host.clock_start = fake.now();
    recorder_slot.emplace();
    render_reset_module_state();
    display_play_transition_reset_module_state();
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  }
  void TearDown() override {
    memory_destroy_arena(&memory_arena);
    recorder_slot.reset();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  qvtest::FakeClock fake;
  std::optional<qvtest::FrameRecorder> recorder_slot;  // made after the host reset, which drops sinks
  const qvtest::FrameRecorder& recorder() const { return *recorder_slot; }
};

TEST_F(Display, InitializeSetsTheSessionsDrawing) {
  display_initialize();
  // A reference to the global runtime, so the checks after display_begin_frame see its changes.
  const QvGraphicsRuntimeGame& g = game_graphics_runtime;
  // Set-up selects neither buffer; the first display_begin_frame moves to the first one and the
  // next call to the second.
  EXPECT_EQ(g.display_state.buffer_index, QV_DISPLAY_BUFFER_UNINITIALIZED);
  EXPECT_EQ(g.display_state.asset_load_capacity, 208000u);
  EXPECT_NE(g.display_state.asset_load_buffer, nullptr);
  EXPECT_EQ(g.render_state.lighting.back_g, 60);
  EXPECT_EQ(g.render_state.lighting.color.m[1][2], 4000);
  EXPECT_EQ(g.render_state.fog_near_distance, 11000);
  EXPECT_EQ(g.render_state.quadrant_matrices[1].m[0][0], 0);  // a quarter turn about y
  // In this fixed point 4096 is 1.0, so a quarter turn has 0 on the diagonal and a full unit
  // beside it. The sign depends on the direction of the turn and is left open.
  EXPECT_EQ(std::abs(g.render_state.quadrant_matrices[1].m[0][2]), 4096);
  EXPECT_EQ(g.light_quadrant_matrices[0].m[1][1], -3600);
  EXPECT_EQ(g.hud_material.source.clut_y, 500);
  EXPECT_EQ(g.floor_item_material.source.depth, 1);
  // 255 marks a free notification slot, so the ring starts empty.
  EXPECT_EQ(g.notification_message_ids[7], 255);

  display_begin_frame(&game_graphics_runtime.display_state);
  EXPECT_EQ(g.display_state.buffer_index, QV_DISPLAY_BUFFER_FIRST);
  display_begin_frame(&game_graphics_runtime.display_state);
  EXPECT_EQ(g.display_state.buffer_index, QV_DISPLAY_BUFFER_SECOND);
}

TEST_F(Display, ActorTexturesChangeOnlyOnFloorFive) {
  // These floors come before floor 5 because the materials are global: once floor 5 has written
  // them, an untouched material could no longer be told apart.
  for (int floor : {0, 4, 6}) {
    render_prepare_actor_textures(static_cast<QvFloorId>(floor));
    EXPECT_EQ(game_graphics_runtime.actor_materials[2].textured, 0) << floor;
  }
  render_prepare_actor_textures(QvFloorId{5});
  EXPECT_EQ(game_graphics_runtime.actor_materials[2].source.page_x, 832);
  EXPECT_EQ(game_graphics_runtime.actor_materials[1].source.clut_y, 491);
}

TEST_F(Display, SystemScreenPictureAtBrightness) {
  display_present_system_screen(96);
  ASSERT_EQ(recorder().frames().size(), 1u);
  const qvtest::RecordedFrame& frame = recorder().frames()[0];
  EXPECT_EQ(frame.style.keep, 1);
  EXPECT_FALSE(frame.camera);
  ASSERT_EQ(frame.faces.size(), 1u);
  const qv::DrawFace& face = frame.faces[0];
  EXPECT_EQ(face.vertex_count, 4);
  EXPECT_EQ(face.material.source.page_x, 960);
  EXPECT_EQ(face.vertices[3].screen_x, 288.0f);
  EXPECT_EQ(face.vertices[3].v, 0.5f);
  // Brightness is divided by 128, so 96 gives 0.75. Alpha stays at 1 whatever the brightness.
  EXPECT_EQ(face.vertices[0].color[0], 0.75f);
  EXPECT_EQ(face.vertices[0].color[3], 1.0f);
}

TEST_F(Display, MissingSystemScreenIsFatal) {
  display_initialize();
  // The death test runs the call in a child process, so the exit does not end the test run. No
  // picture file is written here, which makes the load fail.
  EXPECT_DEATH(display_show_system_screen(QV_SYSTEM_SCREEN_PAUSE), "Cannot load system screen.");
}

TEST_F(Display, ColourPresetsAndBlends) {
  lighting_set_active_color_matrix(QV_GAME_COLOR_DAMAGE);
  const MATRIX& color = game_graphics_runtime.render_state.lighting.color;
  EXPECT_EQ(color.m[0][1], 1000);
  EXPECT_EQ(color.m[1][2], 400);
  lighting_set_active_color_matrix(static_cast<QvGameColorPreset>(200));  // unknown: unchanged
  EXPECT_EQ(color.m[0][0], 3000);

  lighting_set_color_matrix(&game_graphics_runtime.render_state, color_matrix_table[QV_GAME_COLOR_DEFAULT],
                            color_matrix_table[QV_GAME_COLOR_BLACK], 3996);
  // The weight is out of 4096, and the shift rounds down: -7992000 >> 12 is -1952, leaving 48,
  // where a division would leave 49.
  EXPECT_EQ(color.m[0][0], 2000 + ((-2000 * 3996) >> 12));
  EXPECT_EQ(color.m[0][1], 700 + ((-700 * 3996) >> 12));

  // The preset table is writable, so a change would leak into later tests if
  // render_reset_module_state did not put the values back.
  color_matrix_table[QV_GAME_COLOR_DAMAGE].m[0][0] = 1;
  render_reset_module_state();
  EXPECT_EQ(color_matrix_table[QV_GAME_COLOR_DAMAGE].m[0][0], 3000);
}

TEST_F(Display, TintsFogAndRowColours) {
  QvRenderState& r = game_graphics_runtime.render_state;
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  lighting_apply_blue_tint();
  // The tint moves 3072 / 4096, or three quarters, of the way to its target. Red goes towards 0,
  // from 2000 to 500.
  EXPECT_EQ(r.lighting.color.m[0][0], 2000 + ((-2000 * 3072) >> 12));
  // Blue goes towards 4095 instead: 3395 * 3072 >> 12 is 2546, so 700 becomes 3246.
  EXPECT_EQ(r.lighting.color.m[2][1], 700 + (((4095 - 700) * 3072) >> 12));
  // The projection gets half the fog distance, rounded up; the odd 11001 tells 5501 from a
  // truncated 5500.
  for (auto [near, cue] : {std::pair{11000, 5500}, std::pair{11001, 5501}}) {
    r.fog_near_distance = near;
    lighting_apply_shadow_blade_environment();
    EXPECT_EQ(r.projection.fog_near, cue);
  }
  MATRIX m{};
  // Each matrix row takes one channel. The checks use a different column in each row, and the
  // negative value must survive unclamped.
  color_matrix_set_rgb(1, -2, 3, &m);
  EXPECT_EQ(m.m[0][2], 1);
  EXPECT_EQ(m.m[1][0], -2);
  EXPECT_EQ(m.m[2][1], 3);
}

TEST_F(Display, FullRestoreFlashesTwentyFramesAndEndsWhereItBegan) {
  display_initialize();
  const qvtest::SceneModels models;
  // A preset other than the default, so that ending on the default colours would not pass as a
  // restore.
  lighting_set_active_color_matrix(QV_GAME_COLOR_DAMAGE);
  player_state.vitals = {};
  player_state.vitals.maximum_hp = 90;
  player_state.vitals.maximum_mp = 40;
  // Sets the five low status bits; the restore must clear all of them but the fire defence boost.
  player_state.status_effect_flags = static_cast<QvPlayerStatusFlags>(0x1F);
  player_restore_vitals_with_color_cycle();
  EXPECT_EQ(recorder().frames().size(), 20u);
  const MATRIX& color = game_graphics_runtime.render_state.lighting.color;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(color.m[r][c], color_matrix_table[QV_GAME_COLOR_DAMAGE].m[r][c]);
  EXPECT_EQ(player_state.vitals.current_hp, 90);
  EXPECT_EQ(player_state.vitals.current_mp, 40);
  EXPECT_EQ(player_state.status_effect_flags, QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST);
  EXPECT_EQ(qv::host.context, qv::InputContext::Opening);
}

TEST_F(Display, PlayTransitionFadesThePictureInFromBlack) {
  display_initialize();
  qvtest::TempDir dir;
  ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
  display_play_transition();  // no picture: only the empty frame
  ASSERT_EQ(recorder().frames().size(), 1u);
  EXPECT_TRUE(recorder().frames()[0].faces.empty());

  const std::vector<std::uint8_t> tim =
      qvtest::tim_file(0, qvtest::tim_block(0, 496, 16, 1, 0x7FFF), qvtest::tim_block(576, 256, 64, 240, 0x1111));
  std::filesystem::create_directories(dir.path() / "QV" / "B0");
  qvtest::write_file(dir.path() / "QV" / "B0" / "L0.", std::string(tim.begin(), tim.end()));
  // The second run shows that the transition starts its fade afresh. The picture is found although
  // the earlier call had none, so that failure is not remembered.
  for (int run = 0; run < 2; ++run) {
    const std::size_t first = recorder().frames().size();
    display_play_transition();
    // The recorder keeps adding frames, so counts are relative to first: one leading frame, then
    // 18 with the picture.
    ASSERT_EQ(recorder().frames().size(), first + 19);
    const qvtest::RecordedFrame& start = recorder().frames()[first + 1];
    ASSERT_EQ(start.faces.size(), 1u);
    EXPECT_EQ(start.faces[0].material.source.page_x, 576);
    EXPECT_EQ(start.faces[0].material.source.clut_y, 496);
    const float first_level = start.faces[0].vertices[0].color[0];
    const float last_level = recorder().frames()[first + 18].faces[0].vertices[0].color[0];
    // The ratio checks the fade without relying on the colour scale: levels 6 to 108 in steps of 6
    // make 18 frames, and 108 / 6 = 18.
    EXPECT_FLOAT_EQ(last_level / first_level, 18.0f);  // 6 steps up to 108
  }
}
}  // namespace

namespace {
TEST_F(Display, ModelVerticesProjectIntoTheRuntimesBuffer) {
  qvtest::TmdObjectSpec object;
  object.vertices = {{0, 0, 0, 0}, {100, -50, 300, 0}};
  const qvtest::AlignedBytes model(qvtest::make_tmd({object}));
  const QvTmdContext context = render_tmd_context();
  tmd_register(context, 0, model.data(), model.size());
  tmd_select_object_vertices(context, 0);
  // An identity rotation with a shift of 30000 along z, so the second vertex (100, -50, 300)
  // stands at (100, -50, 30300) before projection.
  const MATRIX matrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 30000}};
  const qv::Projection projection{160, 120, 200, 11000};
  // No model is passed: the vertices are those of the object last selected, so registering and
  // selecting must come first. The count of 2 matches the object's vertices.
  tmd_project_vertices(2, matrix, projection);
  const qv::ProjectedPoint expected = qv::render_project_point(matrix, projection, object.vertices[1]);
  const QvScreenVertex& v = game_graphics_runtime.tmd_projected_vertices[1];
  EXPECT_EQ(v.position.vx, expected.sx);
  EXPECT_EQ(v.sz, expected.sz);
  // The buffer holds p doubled, unlike the other fields, which match the single-point projection
  // as they are.
  EXPECT_EQ(v.p2, 2 * expected.p);
  EXPECT_EQ(v.w, expected.w);
}
}  // namespace
