// tests/lib/tmd_projection_test.cpp: map cells projected exactly from their own matrices, so that
// neighbouring cells meet on the same screen positions.
#include <optional>

#include <gtest/gtest.h>

#include "port/renderer/geometry.h"
#include "port/renderer/render_switches.h"
#include "src/game/render/render.h"
#include "src/lib/fixed_math.h"
#include "src/lib/tmd.h"
#include "tests/support/tmd_builder.h"

namespace {
class PreciseMap : public testing::Test {
 protected:
  void SetUp() override {
    render_reset_module_state();
    qvtest::TmdObjectSpec object;
    // Vertex 0 of a cell turned by quadrant 0 and vertex 1 of one turned by quadrant 1 meet at the
    // same world point when the second cell lies 2000 further along x.
    object.vertices = {{2000, 0, 2000, 0}, {2000, 0, 0, 0}, {0, 0, 0, 0}};
    model_.emplace(qvtest::make_tmd({object}));
    tmd_register(render_tmd_context(), 0, model_->data(), model_->size());
    tmd_select_object_vertices(render_tmd_context(), 0);
    qv::matrix_set_rotation_xyz({100, 300, 0, 0}, view_);
    for (int k = 0; k < 2; ++k) {
      quadrants_[k] = MATRIX{};
      matrix_set_rotation_y(static_cast<std::int16_t>(k * 1024), quadrants_[k]);
    }
  }
  void TearDown() override {
    render_precise_map = nullptr;
    qv::render_subpixel = false;
    render_reset_module_state();
  }

  // Projects the model as the cell at `offset` turned by quadrant k, optionally published exactly.
  QvScreenVertex project(int k, SVECTOR offset, int index, bool publish) {
    MATRIX model{};
    qv::matrix_multiply_rotation(view_, quadrants_[k], model);
    qv::render_place_model(model, view_, offset);
    const QvPreciseMap map{&view_, &quadrants_[k], offset};
    render_precise_map = publish ? &map : nullptr;
    tmd_project_vertices(3, model, projection_);
    render_precise_map = nullptr;
    return game_graphics_runtime.tmd_projected_vertices[index];
  }

  std::optional<qvtest::AlignedBytes> model_;
  MATRIX view_{};
  MATRIX quadrants_[2]{};
  const qv::Projection projection_{160, 120, 200, 11000};
};

TEST_F(PreciseMap, NeighbouringCellsMeetExactly) {
  qv::render_subpixel = true;
  const QvScreenVertex a = project(0, {-1000, 500, 4000, 0}, 0, true);
  const QvScreenVertex b = project(1, {1000, 500, 4000, 0}, 1, true);
  EXPECT_EQ(a.fx, b.fx);
  EXPECT_EQ(a.fy, b.fy);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, b.cy);
  EXPECT_EQ(a.cz, b.cz);

  // The exact values stay beside the console's, whose integer fields are untouched.
  const QvScreenVertex plain = project(0, {-1000, 500, 4000, 0}, 0, false);
  EXPECT_NEAR(a.fx, plain.fx, 1.0);
  EXPECT_NEAR(a.cz, plain.cz, 8.0);
  EXPECT_EQ(a.position.vx, plain.position.vx);
  EXPECT_EQ(a.sz, plain.sz);
  EXPECT_EQ(a.p2, plain.p2);
}

TEST_F(PreciseMap, OnlyWithSubpixelDrawing) {
  const QvScreenVertex published = project(1, {1000, 500, 4000, 0}, 1, true);
  const QvScreenVertex plain = project(1, {1000, 500, 4000, 0}, 1, false);
  EXPECT_EQ(published.fx, plain.fx);
  EXPECT_EQ(published.cz, plain.cz);
}

TEST_F(PreciseMap, BehindTheCameraClampsTheScreenButNotTheDepth) {
  qv::render_subpixel = true;
  qv::matrix_set_rotation_xyz({0, 0, 0, 0}, view_);
  const QvScreenVertex v = project(0, {3000, 0, -500, 0}, 2, true);
  EXPECT_EQ(v.cz, -500.0f);
  EXPECT_EQ(v.w, 16.0f);
  EXPECT_EQ(v.cx, 3000.0f);
  EXPECT_EQ(v.fx, 1023.0f);  // 3000 * 200 / 16 + 160, clamped
  EXPECT_EQ(v.fy, 120.0f);
}
}  // namespace
