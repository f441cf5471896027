// tests/game/render/render_map_cells_test.cpp: the cell window chosen by the view, its widening, and the
// cells and models drawn through it.
#include "src/game/render/render_map_cells.h"

#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "tests/support/host_state.h"
#include "tests/support/tmd_builder.h"

namespace {
// A window of one row of values, the viewer at column `origin`.
QvCellWindow row_window(std::initializer_list<std::uint8_t> values, std::uint16_t origin) {
  // The window is one row high with its viewer in row 0. The values read as 0 hidden, 1 distant
  // and 2 near, which is how the expected sets and models below tell them apart. Cells past the
  // given values stay zero, so they are hidden.
  QvCellWindow w{static_cast<std::uint16_t>(values.size()), 1, origin, 0, {}};
  std::transform(values.begin(), values.end(), w.cells,
                 [](std::uint8_t v) { return static_cast<QvCellVisibility>(v); });
  return w;
}

// Tests here start from the same plain world: sixteen sector windows that show the viewer's own
// cell as distant, grids filled with one value, and a camera in the middle of cell (50, 50). Most
// tests then change one window, grid cell or switch, draw, and read the outcome from the frame's
// light sets, from the active window or from the vertex source that the draw left selected.
class RenderMapCells : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    render_reset_module_state();
    render_map_cells_reset_module_state();
    // The windows are a global table that the tests overwrite, so they are copied after the reset
    // and before the first write, and TearDown puts them back.
    std::memcpy(m_saved_windows, render_cell_windows, sizeof m_saved_windows);
    for (QvCellWindow& w : render_cell_windows) w = row_window({1}, 0);
    // Attribute 1 gives model 0 near and model 100 distant, and orientation 1 adds no offset. Thus
    // any cell draws something unless a test changes it, and its placement is its plain corner.
    std::memset(map_cell_attribute_grid.bytes(), 1, sizeof map_cell_attribute_grid);
    std::memset(map_cell_orientation_grid.bytes(), 1, sizeof map_cell_orientation_grid);
    std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
    player_state.illusion_staff_timer = 0;
    qv::render_smoothing = false;
    qv::render_detailed_map = false;
    qv::player_pitch_limit = 191;
    // 200 map models of one vertex each: object k's vertex lies at x = k.
    std::vector<qvtest::TmdObjectSpec> objects(200);
    // Near models use objects 0 to 99 and distant ones 100 to 199, so attributes 1 to 100 need all
    // 200 objects.
    for (int k = 0; k < 200; ++k) objects[k].vertices = {{static_cast<std::int16_t>(k), 0, 0, 0}};
    // The bytes are held by the fixture because registration is handed a bare pointer and size,
    // and the models must stay readable for the whole test.
    m_models = std::make_unique<qvtest::AlignedBytes>(qvtest::make_tmd(objects));
    tmd_register(render_tmd_context(), 0, m_models->data(), m_models->size());
    // A cell is 2000 units wide, so 101000 is the middle of cell 50 and its corner lies 1000 units
    // behind the viewer on both axes.
    view({50 * 2000 + 1000, -1500, 50 * 2000 + 1000, 0}, {0, 0, 0, 0});
  }
  void TearDown() override {
    std::memcpy(render_cell_windows, m_saved_windows, sizeof m_saved_windows);
    qv::render_smoothing = false;
    qv::render_detailed_map = false;
    qv::player_pitch_limit = 191;
    qvtest::reset_host_state();
  }
  static void view(const VECTOR& position, const SVECTOR& rotation) {
    render_set_view_transform(&game_graphics_runtime.render_state, &position, &rotation);
  }
  // The cells drawn by one frame, told by the placements of their light sets (an unturned view).
  static std::set<std::pair<int, int>> drawn_cells() {
    qv::host_begin_frame();
    render_map_cells();
    std::set<std::pair<int, int>> cells;
    const VECTOR& at = game_graphics_runtime.render_state.view_position;
    for (const qv::LightSet& set : qv::host.light_sets) {
      // A light set's translation is the cell corner relative to the viewer. For cell 50 that is
      // 100000 - 101000 = -1000; adding 101000 and dividing by 2000 gives 50 again. This works
      // only while the view is unturned and the orientation adds no offset.
      cells.insert({(set.view.t[0] + at.vx) / 2000, (set.view.t[2] + at.vz) / 2000});
    }
    return cells;
  }
  // The model drawn for one cell: its vertex tells which.
  static int model_drawn(int attribute, QvCellVisibility visibility) {
    map_cell_attribute_grid[50 * 100 + 50] = static_cast<QvMapAttribute>(attribute);
    qv::host_begin_frame();
    // Cleared first, so that a model left selected by an earlier call cannot be taken for this
    // one's.
    tmd_vertex_source = {};
    render_map_cell(50, 50, visibility);
    // No light set means no model was placed. The vertex pointer may then still be null, so this
    // must come before it is read.
    if (qv::host.light_sets.empty()) return -1;
    return tmd_vertex_source.vertices[0].vx;
  }

  QvCellWindow m_saved_windows[QV_CELL_WINDOW_YAW_COUNT];
  std::unique_ptr<qvtest::AlignedBytes> m_models;
};

TEST_F(RenderMapCells, WindowChosenByYawPitchSmoothingAndPitchLimit) {
  struct Case {
    std::int16_t pitch, yaw;
    bool smoothing;
    std::int32_t pitch_limit;
    const QvCellWindow* expected;  // null: the steep window
  };
  // The rows show a turn of 4096 cut into sectors of 256 and numbered backwards: yaw 0x0700 is
  // sector 7, which gives 15 - 7 = 8, and -256 equals 0x0F00. From a pitch of 512 either way the
  // fixed window takes over. Smoothing or a pitch limit above 191 picks the wide window, and only
  // the raised limit turns the fixed window into the steep one.
  const Case cases[] = {
      {0, 0, false, 191, &render_cell_windows[15]},
      {0, 0x0F00, false, 191, &render_cell_windows[0]},
      {0, 0x0700, false, 191, &render_cell_windows[8]},
      {0, -256, false, 191, &render_cell_windows[0]},
      {511, 0, false, 191, &render_cell_windows[15]},
      {-511, 0, false, 191, &render_cell_windows[15]},
      {512, 0, false, 191, &render_fixed_cell_window},
      {-512, 0, false, 191, &render_fixed_cell_window},
      {0, 0, true, 191, &render_wide_cell_window},
      {0, 0, false, 192, &render_wide_cell_window},
      {1000, 0, true, 191, &render_fixed_cell_window},
      {1000, 0, false, 192, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw << " smoothing " << c.smoothing
                                    << " limit " << c.pitch_limit);
    qv::render_smoothing = c.smoothing;
    qv::player_pitch_limit = c.pitch_limit;
    view({0, 0, 0, 0}, {c.pitch, c.yaw, 0, 0});
    // Called for its side effect: drawing the map is what sets the active window, and the returned
    // cells are not needed.
    drawn_cells();
    const QvCellWindow* active = game_graphics_runtime.active_cell_window;
    if (c.expected != nullptr) {
      EXPECT_EQ(active, c.expected);
      continue;
    }
    // The steep window: the fixed one with every shown cell within 3 of the viewer near.
    EXPECT_NE(active, &render_fixed_cell_window);
    EXPECT_EQ(active->width, 13);
    // With the viewer in the middle, at column 6 of row 6, this cell is 3 away on both axes and so
    // near. The next is 4 rows away and stays distant, and the last is a corner that the fixed
    // window hides.
    EXPECT_EQ(active->cells[3 * 13 + 3], QV_CELL_WINDOW_NEAR);
    EXPECT_EQ(active->cells[2 * 13 + 6], QV_CELL_WINDOW_DISTANT);
    EXPECT_EQ(active->cells[3 * 13 + 0], QV_CELL_WINDOW_HIDDEN);
  }
}

TEST_F(RenderMapCells, WideningMergesNeighboursByMaximumWithTheNearSquare) {
  // Sector 0 with half-span 1 merges windows 15, 0 and 1, so the sector numbers wrap round. Only
  // window 1 reaches past the viewer's cell.
  render_cell_windows[1] = row_window({1, 1, 1, 1, 1, 1, 2}, 0);
  const QvCellWindow* wide = render_widen_cell_window(0, 1);
  ASSERT_EQ(wide, &render_wide_cell_window);
  // Counted from the viewer, the windows cover columns 0 to 6 and the near square covers -2 to 2
  // both ways. Together that is -2 to 6, or 9 columns, by 5 rows, with the viewer at (2, 2).
  EXPECT_EQ(wide->width, 9);
  EXPECT_EQ(wide->height, 5);
  EXPECT_EQ(wide->origin_x, 2);
  EXPECT_EQ(wide->origin_z, 2);
  // The first five columns are the near square, which overrides the distant cells of window 1.
  // Columns 5 to 7 are that window's distant cells, and column 8 is its near cell 6 columns from
  // the viewer.
  const std::uint8_t origin_row[9] = {2, 2, 2, 2, 2, 1, 1, 1, 2};
  const std::uint8_t other_row[9] = {2, 2, 2, 2, 2, 0, 0, 0, 0};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 9; ++c) {
      EXPECT_EQ(render_wide_cells[r * 9 + c], r == 2 ? origin_row[c] : other_row[c]) << r << ", " << c;
    }
  }
  // A union past 1220 cells keeps the sector's own window.
  render_cell_windows[15] = QvCellWindow{1, 196, 0, 195, {}};
  // One window reaches 195 rows back and the other 195 columns to the right, so the rectangle
  // round both is far over the limit though each has only 196 cells.
  render_cell_windows[1] = QvCellWindow{196, 1, 0, 0, {}};
  EXPECT_EQ(render_widen_cell_window(0, 1), &render_cell_windows[0]);
  // So does a union of origins at the far ends of their range.
  render_cell_windows[15] = QvCellWindow{1, 1, 65535, 0, {}};
  // The rectangle is now over 65536 cells long each way, so its area does not fit in 32 bits and
  // must still be found too large.
  render_cell_windows[1] = QvCellWindow{1, 1, 0, 65535, {}};
  render_cell_windows[1].cells[0] = QV_CELL_WINDOW_NEAR;
  EXPECT_EQ(render_widen_cell_window(0, 1), &render_cell_windows[0]);
  // Half-span 8 takes all sixteen windows.
  render_cell_windows[15] = render_cell_windows[1] = row_window({1}, 0);
  render_cell_windows[9] = row_window({1, 1, 1, 1}, 0);
  // Window 9 is six sectors from sector 3 and covers columns 0 to 3, which with the near square
  // makes -2 to 3, or 6 columns.
  EXPECT_EQ(render_widen_cell_window(3, 8)->width, 6);
  // Merging again writes the cells again after they were written over, and follows a window
  // changed since.
  render_wide_cells[0] = 7;
  render_widen_cell_window(3, 8);
  EXPECT_EQ(render_wide_cells[0], QV_CELL_WINDOW_NEAR);
  render_cell_windows[9] = row_window({1, 1, 1, 1, 1}, 0);
  EXPECT_EQ(render_widen_cell_window(3, 8)->width, 7);
}

TEST_F(RenderMapCells, CellsOffTheMapAreSkippedWithoutWrapping) {
  // Counted from the viewer, columns -2, 1 and 2 are distant, 0 is near and -1 is hidden.
  for (QvCellWindow& w : render_cell_windows) w = row_window({1, 0, 2, 1, 1}, 2);
  view({1000, -1500, 50 * 2000 + 1000, 0}, {0, 0, 0, 0});
  EXPECT_EQ(drawn_cells(), (std::set<std::pair<int, int>>{{0, 50}, {1, 50}, {2, 50}}));
  // Column 98 is missing because the window hides it, while 100 and 101 lie off the map. Indexed
  // by z * 100 + x they would land on columns 0 and 1 of the next row.
  view({99 * 2000 + 1000, -1500, 50 * 2000 + 1000, 0}, {0, 0, 0, 0});
  EXPECT_EQ(drawn_cells(), (std::set<std::pair<int, int>>{{99, 50}, {97, 50}}));
}

TEST_F(RenderMapCells, AWindowLargerThanItsCellsFallsBackToTheFixedWindow) {
  for (QvCellWindow& w : render_cell_windows) w = QvCellWindow{15, 15, 7, 7, {}};
  drawn_cells();
  EXPECT_EQ(game_graphics_runtime.active_cell_window, &render_fixed_cell_window);
  EXPECT_EQ(drawn_cells().size(), 137u);  // the fixed window's shown cells
  // The product 4294836225 is too large for a signed 32-bit int. A size check made in that type
  // could wrap to -131071 and accept the window.
  for (QvCellWindow& w : render_cell_windows) w = QvCellWindow{65535, 65535, 0, 0, {}};
  drawn_cells();
  EXPECT_EQ(game_graphics_runtime.active_cell_window, &render_fixed_cell_window);
}

TEST_F(RenderMapCells, ModelByAttributeIllusionAndDistance) {
  struct Case {
    int attribute;
    QvCellVisibility visibility;
    bool detailed;
    std::int16_t illusion;
    int model;  // -1: nothing drawn
  };
  // A near cell draws model attribute - 1, and a distant one adds 100 unless the detailed map is
  // on. Attributes 68 and 70 drop by a further 45, to 22 and 24, but a timer of 2 gives 68 its
  // plain model 67. A timer of 0x101 does not lift the change.
  const Case cases[] = {
      {1, QV_CELL_WINDOW_NEAR, false, 0, 0},     {100, QV_CELL_WINDOW_NEAR, false, 0, 99},
      {1, QV_CELL_WINDOW_DISTANT, false, 0, 100}, {1, QV_CELL_WINDOW_DISTANT, true, 0, 0},
      {0, QV_CELL_WINDOW_NEAR, false, 0, -1},    {101, QV_CELL_WINDOW_NEAR, false, 0, -1},
      {255, QV_CELL_WINDOW_NEAR, false, 0, -1},  {68, QV_CELL_WINDOW_NEAR, false, 0, 22},
      {70, QV_CELL_WINDOW_NEAR, false, 0x101, 24}, {68, QV_CELL_WINDOW_NEAR, false, 2, 67},
      {70, QV_CELL_WINDOW_DISTANT, false, 0, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << c.attribute << " visibility " << int{c.visibility});
    qv::render_detailed_map = c.detailed;
    player_state.illusion_staff_timer = c.illusion;
    EXPECT_EQ(model_drawn(c.attribute, c.visibility), c.model);
  }
}

// A frame for a renderer that draws nothing selects the same models cell by cell, a model met
// again included, and places none of them.
TEST_F(RenderMapCells, AFrameThatGoesNowhereSelectsTheSameModelsAndPlacesNone) {
  // Cells 49 and 51 are distant and cell 50 is near, so one frame selects models 100, 4 and 100 in
  // that order.
  for (QvCellWindow& w : render_cell_windows) w = row_window({1, 2, 1}, 1);
  map_cell_attribute_grid[50 * 100 + 50] = static_cast<QvMapAttribute>(5);
  qv::host_begin_frame();
  render_map_cells();
  ASSERT_EQ(qv::host.light_sets.size(), 3u);
  const QvTmdVertexSource drawn = tmd_vertex_source;
  ASSERT_EQ(drawn.vertices[0].vx, 100);  // the last cell's distant model

  ASSERT_TRUE(qv::renderer_start(qv::make_null_backend()));
  // Cell 51 is drawn last, so its model is the one left selected. Attribute 5 makes it 104;
  // attribute 1 makes it 100, the model that cell 49 already selected in the same frame.
  for (int model : {104, 100}) {
    SCOPED_TRACE(model);
    map_cell_attribute_grid[50 * 100 + 51] = static_cast<QvMapAttribute>(model == 104 ? 5 : 1);
    qv::host_begin_frame();
    tmd_vertex_source = {};
    render_map_cells();
    EXPECT_TRUE(qv::host.light_sets.empty());
    ASSERT_NE(tmd_vertex_source.vertices, nullptr);
    EXPECT_EQ(tmd_vertex_source.vertices[0].vx, model);
    EXPECT_EQ(tmd_vertex_source.count, drawn.count);
  }
  qv::renderer_stop();
}

TEST_F(RenderMapCells, OrientationPlacesTheModelAndUnknownOnesAreSkipped) {
  struct Case {
    std::uint8_t orientation;
    int dx, dz;  // added to the cell corner's offset
    bool drawn;
  };
  const Case cases[] = {{1, 0, 0, true}, {2, 0, 2000, true}, {3, 2000, 2000, true},
                        {4, 2000, 0, true}, {0, 0, 0, false}, {5, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.orientation});
    map_cell_orientation_grid[50 * 100 + 50] = static_cast<QvMapOrientation>(c.orientation);
    qv::host_begin_frame();
    render_map_cell(50, 50, QV_CELL_WINDOW_NEAR);
    ASSERT_EQ(qv::host.light_sets.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    // The corner of cell 50 is 1000 units behind the viewer, so orientation 3, for example, puts
    // the model at -1000 + 2000 = 1000 on both axes.
    EXPECT_EQ(qv::host.light_sets[0].view.t[0], -1000 + c.dx);
    EXPECT_EQ(qv::host.light_sets[0].view.t[2], -1000 + c.dz);
  }
  qv::host_begin_frame();
  // These calls bypass the window walk, so the cell drawing has to check the map bounds itself.
  // Index 100 would be column 0 of row 1, which holds a drawable attribute.
  render_map_cell(100, 0, QV_CELL_WINDOW_NEAR);
  render_map_cell(-1, 0, QV_CELL_WINDOW_NEAR);
  EXPECT_TRUE(qv::host.light_sets.empty());
}

TEST_F(RenderMapCells, VisibilityFollowsTheActiveWindow) {
  // Columns 49 and 51 are shown and 50 is hidden. Column 52 and row 51 fall outside the window
  // altogether, which must count as not visible. The window is taken into use by the draw that
  // follows.
  for (QvCellWindow& w : render_cell_windows) w = row_window({1, 0, 2}, 1);
  drawn_cells();
  EXPECT_TRUE(render_cell_visible(49, 50));
  EXPECT_FALSE(render_cell_visible(50, 50));
  EXPECT_TRUE(render_cell_visible(51, 50));
  EXPECT_FALSE(render_cell_visible(52, 50));
  EXPECT_FALSE(render_cell_visible(51, 51));
}
}  // namespace
