// tests/cutscene/cutscene_test.cpp: the cutscene controller, the module resets, the entity pool and
// its placements, the cylinder transition and the cutscene renderers.
#include "src/cutscene/cutscene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/geometry.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/cutscene/opening_scenes.h"
#include "src/game/render/render.h"
#include "tests/support/cutscene_world.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/sound_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"

namespace {
// The fixture gives each test a fresh host, a fake clock, a temporary game folder and a recorder
// of the frames drawn. Tests that call parts of a cutscene directly need start_scene() first,
// while cutscene_play() is called without it.
class Cutscenes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    qv::host.clock_start = fake.now();
    recorder_slot.emplace();
    qvtest::write_cutscene_files(tree / "QV");
    ASSERT_TRUE(qv::data_files_set_root(tree.path().c_str()));
  }
  void TearDown() override {
    audio_close_vab(&cutscene_audio_state);
    memory_destroy_arena(&cutscene_memory_arena);
    // The recorder goes before the host state is reset, the reverse of the order in SetUp.
    recorder_slot.reset();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  // The cutscene record as a scene finds it: built, with the entity models in slot 1.
  void start_scene() {
    open_graphics_runtime = cutscene_graphics_record();
    opening_entity_pool_reset();
    open_graphics_runtime.tmd_projection_shift = 1;
    // Kept in a member so that the bytes last as long as the test that draws from them.
    models.emplace(qvtest::cutscene_entity_tmd());
    tmd_register(cutscene_tmd_context(), 0, models->data(), models->size());
    tmd_register(cutscene_tmd_context(), 1, models->data(), models->size());
    cutscene_lighting_set_active_color_matrix(QV_OPEN_COLOR_DEFAULT);
  }
  const std::vector<qvtest::RecordedFrame>& frames() const { return recorder_slot->frames(); }

  qvtest::SoundHarness harness;
  qvtest::FakeClock fake;
  qvtest::TempDir tree;
  std::optional<qvtest::FrameRecorder> recorder_slot;
  std::optional<qvtest::AlignedBytes> models;
};

TEST_F(Cutscenes, AnUnknownCutsceneShowsOnlyTheClosingFade) {
  cutscene_play(static_cast<Cutscene>(7));
  // The fade adds 6 a frame, so its colour runs from 6/128 in the first frame to 108/128 in the
  // eighteenth.
  ASSERT_EQ(frames().size(), 18u);
  for (std::size_t i = 0; i < frames().size(); ++i) {
    ASSERT_EQ(frames()[i].faces.size(), 1u);
    const qv::DrawFace& face = frames()[i].faces[0];
    EXPECT_FLOAT_EQ(face.vertices[0].color[0], static_cast<float>(6 * (i + 1)) / 128.0f) << i;
    EXPECT_EQ(face.material.source.page_x, 576);
    EXPECT_EQ(face.material.source.clut_y, 496);
    EXPECT_EQ(face.order_depth, 4);
  }
  EXPECT_EQ(cutscene_memory_arena.block, nullptr);  // emptied after the cutscene
}

TEST_F(Cutscenes, EveryCutsceneStartsFromTheLoadTimeTables) {
  cutscene_play(static_cast<Cutscene>(7));  // the resets keep their first copies
  // Spoils one entry in each of several tables and variables. The second cutscene has to put them
  // all back before it starts, or one scene's changes would leak into the next.
  opening_scene3_panels[1].y = -3;
  opening_ending_scroll_panels[8].y = 50;
  opening_scene0_camera_path[3].speed = 1;
  opening_input_action = QV_OPENING_INPUT_QUICK_LOAD;
  cutscene_color_matrix_table[QV_OPEN_COLOR_WHITE].m[0][0] = 1;
  cutscene_floor_item_sprites[4].v = 0;
  opening_fade_color.r = 200;
  cutscene_audio_voice_slot_index = 4;
  opening_entity_state.entities[3].object_id = QV_OPENING_SCENE3_INCREASING_YAW_MODEL;
  cutscene_play(static_cast<Cutscene>(7));
  EXPECT_EQ(opening_scene3_panels[1].y, 512);
  EXPECT_EQ(opening_ending_scroll_panels[8].y, 2258);
  EXPECT_EQ(opening_scene0_camera_path[3].speed, 400);
  EXPECT_EQ(opening_input_action, QV_OPENING_INPUT_NONE);
  EXPECT_EQ(cutscene_color_matrix_table[QV_OPEN_COLOR_WHITE].m[0][0], 4095);
  EXPECT_EQ(cutscene_floor_item_sprites[4].v, 32);
  EXPECT_EQ(cutscene_audio_voice_slot_index, 9);
  EXPECT_EQ(opening_entity_state.entities[3].object_id, QV_OPENING_ENTITY_FREE);
  // The second fade starts from black again.
  EXPECT_FLOAT_EQ(frames()[18].faces[0].vertices[0].color[0], 6.0f / 128.0f);
}

TEST_F(Cutscenes, PlacementsFillTheThirtyTwoSlots) {
  start_scene();
  std::memset(cutscene_map_floor_height_grid.bytes(), 0, sizeof cutscene_map_floor_height_grid);
  // The grid is 100 cells wide and indexed by z * 100 + x, so this is the cell the placement below
  // stands in.
  cutscene_map_floor_height_grid[7 * 100 + 5] = 3;
  qvtest::ObjectPlacement placed{12, 5, 7, 5000};
  placed.local_x = 100;
  placed.local_z = -200;
  placed.height = 40;
  const std::string one = qvtest::cutscene_placements({placed});
  opening_entity_pool_load_placements({reinterpret_cast<const std::uint8_t*>(one.data()), one.size()}, 0);
  const QvOpeningEntity& e = opening_entity_state.entities[0];
  EXPECT_EQ(e.object_id, 12);
  EXPECT_EQ(e.cell_x, 5);
  EXPECT_EQ(e.cell_z, 7);
  // Cells are 2000 units wide and the local offset is added: x is 10100 and z is 13800.
  EXPECT_EQ(e.position.vx, 5 * 2000 + 100);
  EXPECT_EQ(e.position.vz, 7 * 2000 - 200);
  // Each floor step is 100 units and up is negative, so a height of 40 on floor 3 ends at -260.
  EXPECT_EQ(e.position.vy, 40 - 300);  // on the floor of its cell
  // Angles wrap at 4096 to the turn, so 5000 becomes 904.
  EXPECT_EQ(e.rotation.vy, 5000 & 4095);
  EXPECT_EQ(e.scale.vy, 4096);
  EXPECT_EQ(opening_entity_state.entities[1].object_id, QV_OPENING_ENTITY_FREE);

  // A base other than 0 takes the place of the cell's floor height: the result is -9960, with the
  // 300 of the floor left out. Loading also starts again from slot 0.
  opening_entity_pool_load_placements({reinterpret_cast<const std::uint8_t*>(one.data()), one.size()}, -10000);
  EXPECT_EQ(opening_entity_state.entities[0].position.vy, 40 - 10000);

  std::vector<qvtest::ObjectPlacement> many;
  // One placement more than there are slots. The last has to be dropped without writing past the
  // pool.
  for (int i = 0; i < 33; ++i) many.push_back({static_cast<std::uint8_t>(i % 30), 1, 1});
  const std::string full = qvtest::cutscene_placements(many);
  opening_entity_pool_load_placements({reinterpret_cast<const std::uint8_t*>(full.data()), full.size()}, 0);
  EXPECT_EQ(opening_entity_state.entities[31].object_id, 31 % 30);

  // The search ends at the first free slot.
  opening_entity_state.entities[2].object_id = QV_OPENING_ENTITY_FREE;
  // Slot 31 also holds model 1, and the first match wins.
  EXPECT_EQ(opening_entity_find_by_object_id(opening_entity_state.entities, static_cast<QvOpeningModelId>(1)),
            &opening_entity_state.entities[1]);
  // Model 5 is still in slot 5, but the search stops at the freed slot 2 and does not get there.
  // Slots must therefore be filled without gaps.
  EXPECT_EQ(opening_entity_find_by_object_id(opening_entity_state.entities, static_cast<QvOpeningModelId>(5)),
            nullptr);
}

TEST_F(Cutscenes, BadFilesStopWithTheirMessages) {
  start_scene();
  std::string bad = qvtest::cutscene_placements({{200, 120, 1}});  // a cell beyond the intro map
  // Each death check runs its statement in a child process, so the stop ends only the child and
  // the test can go on to the next case.
  EXPECT_DEATH(opening_entity_pool_load_placements({reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()}, 0),
               "Invalid opening entity placements");
  // A scene whose model is not placed stops in order.
  EXPECT_DEATH(opening_scene_entity(QV_OPENING_SCENE0_DECREASING_YAW_MODEL), "A cutscene model is missing");
  // The fifth chunk of the intro's file cut short, after its sound bank was loaded.
  std::string mixa = qvtest::cutscene_mixa0(qvtest::cutscene_scene0_placements());
  // Three bytes off the end leave the last chunk's stated length longer than the data that
  // follows.
  mixa.resize(mixa.size() - 3);
  qvtest::write_file(tree / "QV" / "B0" / "MIXA0.", mixa);
  // The loader is called directly here, so the test first prepares the arena and the audio that it
  // relies on.
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  cutscene_audio_initialize();
  EXPECT_DEATH(opening_resources_load_scene0(), "Truncated resource chunk payload");
  std::remove((tree / "QV" / "B0" / "L0.").c_str());
  EXPECT_DEATH(cutscene_play(Intro), "Cannot load required resource QV/B0/L0\\.");
}

TEST_F(Cutscenes, CylinderPiecesGrowAndShrinkInTurn) {
  start_scene();
  const VECTOR where{101000, -10000, 101000, 0};
  // The call draws its own frames and returns only when the whole movement is over, so the checks
  // see the final state.
  opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_GROW, where);
  const QvOpeningEntity* pieces = &opening_entity_state.entities[QV_OPENING_CYLINDER_FIRST_SLOT];
  EXPECT_EQ(pieces[0].object_id, QV_OPENING_TRANSITION_CYLINDER);
  EXPECT_EQ(pieces[0].scale.vy, 8448);
  // The pieces do not end at one height: 8448 for the first against 5888 for the fourth.
  EXPECT_EQ(pieces[3].scale.vy, 5888);
  EXPECT_EQ(pieces[1].position.vz, 101000);
  EXPECT_EQ(frames().size(), 48u);

  opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_SHRINK, where);
  // Shrinking runs one step of 256 past zero, and the piece's slot is then given back.
  EXPECT_EQ(pieces[0].scale.vy, -256);
  EXPECT_EQ(pieces[0].object_id, QV_OPENING_ENTITY_FREE);

  opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_CREATE, where);
  // Creating sets the height of 8192 directly, so it does not leave the uneven heights that
  // growing does.
  EXPECT_EQ(pieces[2].scale.vy, 8192);
  EXPECT_EQ(frames().size(), 96u);  // creating draws nothing
  opening_cylinder_transition(QV_OPENING_CYLINDER_TRANSITION_REMOVE, where);
  EXPECT_EQ(pieces[2].object_id, QV_OPENING_ENTITY_FREE);
}

TEST_F(Cutscenes, ProjectionShiftsTheDepthCue) {
  start_scene();
  const QvTmdContext context = cutscene_tmd_context();
  tmd_select(context, 1);
  tmd_select_object_vertices(context, 3);
  MATRIX model{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 30000}};
  qv::Projection& projection = open_graphics_runtime.render_state.projection;
  // A near fog distance far in front of the model at 30000 gives its vertices a depth cue above
  // zero.
  projection.fog_near = 1000;
  const SVECTOR first = open_graphics_runtime.vertex_source.vertices[0];
  const int p = qv::render_project_point(model, projection, first).p;
  // With a cue of 0 every shifted value would be 0 as well and the cases would prove nothing.
  ASSERT_GT(p, 0);
  struct Case { std::int16_t shift; bool right; int expected; };
  // The same shift works in both directions: the cutscene's projection multiplies the cue by 2 or
  // 4, the other divides it by as much.
  const Case cases[] = {{1, false, 2 * p}, {2, false, 4 * p}, {1, true, p / 2}, {2, true, p / 4}};
  for (const Case& c : cases) {
    open_graphics_runtime.tmd_projection_shift = c.shift;
    if (c.right) {
      tmd_project_vertices_perspective_right(8, model, projection);
    } else {
      cutscene_tmd_project_vertices(8, model, projection);
    }
    EXPECT_EQ(open_graphics_runtime.tmd_projected_vertices[0].p2, c.expected) << c.shift << c.right;
  }
}

TEST_F(Cutscenes, UnlitTrianglesKeepOrderDepthsFromFive) {
  start_scene();
  qvtest::TmdObjectSpec triangle;
  triangle.vertices = {{-100, -100, 0, 0}, {100, -100, 0, 0}, {0, 100, 0, 0}};
  triangle.normals = {{0, 0, -4096, 0}};
  // The same three corners in both windings. Only one of the two faces the viewer, so one face is
  // expected below, not two.
  for (const std::uint16_t order : {0, 1}) {
    qvtest::TmdFaceSpec face{};
    face.mode = 0x20;
    face.vertices[0] = 0;
    face.vertices[1] = order == 0 ? 1 : 2;
    face.vertices[2] = order == 0 ? 2 : 1;
    // The low byte is red, 0x40, and the top byte repeats the face's mode.
    face.color = 0x20FF8040;
    triangle.packets.push_back(qvtest::tmd_face_packet(face));
  }
  qvtest::TmdFaceSpec skipped{};
  skipped.mode = 0x28;  // only flat triangles are drawn
  triangle.packets.push_back(qvtest::tmd_face_packet(skipped));
  const qvtest::AlignedBytes model_bytes(qvtest::make_tmd({triangle}));
  const QvTmdContext context = cutscene_tmd_context();
  tmd_register(context, 1, model_bytes.data(), model_bytes.size());
  tmd_select(context, 1);
  tmd_select_object_vertices(context, 0);
  const MATRIX placed{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 4000}};
  cutscene_tmd_project_vertices(3, placed, open_graphics_runtime.render_state.projection);
  // Repeats the order depth calculation for three equal depths: their average, then a quarter of
  // it. A depth of 4000 would give 1000.
  const int depth = (3 * open_graphics_runtime.tmd_projected_vertices[0].sz / 3) >> 2;
  qv::host_begin_frame();
  // The bias is chosen so that the order depth comes out at exactly 4, one below the lowest that
  // is kept. The second call moves it to 5.
  render_enqueue_unlit_triangles(0, static_cast<std::int16_t>(4 - depth));
  EXPECT_TRUE(qv::host.faces.empty());
  render_enqueue_unlit_triangles(0, static_cast<std::int16_t>(5 - depth));
  ASSERT_EQ(qv::host.faces.size(), 1u);
  EXPECT_EQ(qv::host.faces[0].order_depth, 5);
  EXPECT_FLOAT_EQ(qv::host.faces[0].vertices[1].color[0], 0x40 / 255.0f);
  EXPECT_EQ(qv::host.faces[0].shaded, 0);
}

TEST_F(Cutscenes, TheIntroPicksItsCellWindowByYaw) {
  start_scene();
  const std::string windows = qvtest::cutscene_cell_windows();
  cell_windows_load_into({reinterpret_cast<const std::uint8_t*>(windows.data()), windows.size()},
                         opening_scene_cells.windows);
  std::memset(cutscene_map_cell_attribute_grid.bytes(), 0,
              sizeof cutscene_map_cell_attribute_grid);  // nothing drawn
  // Sixteen windows share the turn, 256 units each, numbered backwards: 15 - (yaw & 4095) / 256.
  // Yaw 256 gives 14, and -256 wraps to 3840 and gives 0.
  const struct { std::int16_t yaw; int window; } cases[] = {{0, 15}, {4095, 0}, {256, 14}, {-256, 0}};
  for (const auto& c : cases) {
    open_graphics_runtime.render_state.view_rotation.vy = c.yaw;
    opening_render_map_cells();
    EXPECT_EQ(open_graphics_runtime.active_cell_window, &opening_scene_cells.windows[c.window]) << c.yaw;
  }
}

// Stops the ending after a budget of frames, saying whether its panels had started to scroll over
// the starfield (unlit faces kept behind everything by their bias of 10000).
void stop_the_ending(const qv::GameFrame& frame, std::uint64_t) {
  // Static because the sink is a plain function called once for each frame. It is installed only
  // in the child process, so the counts do not reach other tests.
  static int frames = 0;
  static bool stars = false;
  // Once seen, the stars stay noted, as they need not be in the last frame.
  for (const qv::DrawFace& face : frame.faces) stars = stars || face.order_depth >= 10000;
  if (++frames < 4000) return;
  const bool scrolled = opening_ending_scroll_panels[0].y < 256;
  std::fprintf(stderr, "%s\n", scrolled && stars ? "the panels scroll over the stars" : "no scroll");
  // Ends the process from inside the running cutscene. The exit code is 0 either way, so it is the
  // message that tells success from failure.
  std::_Exit(0);
}

TEST_F(Cutscenes, TheEndingRunsUntilTheFrameBudgetStopsIt) {
  // The sink is set inside the statement and so only in the child. The check would also fail if
  // the ending returned by itself before the budget ran out.
  EXPECT_EXIT(
      {
        qv::frame_handover_set_sink(stop_the_ending);
        cutscene_play(Ending);
      },
      testing::ExitedWithCode(0), "the panels scroll over the stars");
}
}  // namespace
