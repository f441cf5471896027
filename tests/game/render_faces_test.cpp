// tests/game/render_faces_test.cpp: draw faces from projected vertices and from screen rectangles.
#include "src/game/render_faces.h"

#include <gtest/gtest.h>

#include "port/platform/frame_handover.h"
#include "port/platform/host.h"
#include "port/renderer/render_switches.h"
#include "src/game/render_frame.h"
#include "tests/support/host_state.h"

namespace {
// Fixture for the face tests, which read their results from the shared qv::host.faces or from a
// local DrawFace. The three render switches are globals, so each test begins with them off; the
// projected-face test checks that state first and turns them on halfway.
class RenderFaces : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    qv::host_begin_frame();
    qv::render_subpixel = false;
    qv::render_perspective = false;
    qv::render_camera_fixed = false;
  }
  void TearDown() override { qvtest::reset_host_state(); }
};

// Gives each coordinate source its own value, so an expectation shows which one a face was drawn
// from: whole pixels in position, fractions 0.25 and 0.5 in fx and fy. w is cz with a floor of 16,
// so cz of 0 or -5 still gives w = 16.
QvScreenVertex vertex(std::int16_t x, std::int16_t y, std::int16_t sz, std::int16_t p2, float cz) {
  QvScreenVertex v{};
  v.position = {x, y};
  v.sz = sz;
  v.p2 = p2;
  v.fx = x + 0.25f;
  v.fy = y + 0.5f;
  v.w = cz > 16 ? cz : 16;
  v.cx = 1;
  v.cy = 2;
  v.cz = cz;
  v.bx = 7;
  return v;
}

TEST_F(RenderFaces, ScreenQuadsWrapTheirTexelsAndScaleTheirColour) {
  qv::FaceMaterial material{};
  material.textured = 1;
  material.blend = 1;
  // The right edge is 32 + 255 = 287. The 16384 does not reach the stored order depth: 16384 + 4
  // comes out as 4.
  sprite_add_ft4({32, 0, 255, 240}, {10, 20, 250, 240}, material, {128, 64, 255, 0}, 16384 + 4);
  // An untextured colour is divided by 255, so 51 becomes 0.2, while the textured quad divides by
  // 128 and can exceed 1.
  sprite_add_f4({0, 0, 320, 240}, {255, 0, 51, 0}, 9);
  ASSERT_EQ(qv::host.faces.size(), 2u);
  const qv::DrawFace& ft4 = qv::host.faces[0];
  EXPECT_EQ(ft4.vertex_count, 4);
  EXPECT_EQ(ft4.order_depth, 4);
  EXPECT_EQ(ft4.vertices[3].screen_x, 287.0f);
  EXPECT_EQ(ft4.vertices[3].screen_y, 240.0f);
  EXPECT_EQ(ft4.vertices[1].u, 4.0f / 256);   // (10 + 250) & 255
  EXPECT_EQ(ft4.vertices[2].v, 4.0f / 256);   // (20 + 240) & 255
  EXPECT_EQ(ft4.vertices[0].color[0], 1.0f);  // 128 / 128
  EXPECT_EQ(ft4.vertices[0].color[2], 255.0f / 128);
  EXPECT_EQ(ft4.vertices[0].color[3], 1.0f);
  const qv::DrawFace& f4 = qv::host.faces[1];
  EXPECT_EQ(f4.material.textured, 0);
  EXPECT_EQ(f4.vertices[0].color[0], 1.0f);
  EXPECT_EQ(f4.vertices[0].color[2], 0.2f);
  EXPECT_EQ(f4.enhanced, 1);
}

TEST_F(RenderFaces, ProjectedFacesWindingDepthAndCorners) {
  // The first three sz values add up to 600, giving depth 200 >> 2 = 50. The fourth brings the sum
  // to 1020, and 1020 >> 4 = 63.
  const QvScreenVertex projected[4] = {vertex(0, 0, 100, 10, 400), vertex(10, 0, 200, 20, 0),
                                       vertex(0, 10, 300, 30, -5), vertex(10, 10, 420, 40, 600)};
  QvProjectedFace front = render_projected_triangle(projected, 0, 1, 2);
  EXPECT_TRUE(front.visible);
  // The same corners with the last two swapped wind the other way, which makes the face invisible.
  EXPECT_FALSE(render_projected_triangle(projected, 0, 2, 1).visible);
  EXPECT_EQ(front.ordering_depth(), (600 / 3) >> 2);
  EXPECT_EQ(front.average_fog(), 20);
  // Completing the quad adds the fourth corner to the depth and fog sums, so both averages change
  // from three corners to four.
  front.complete_quad(projected[3]);
  EXPECT_EQ(front.ordering_depth(), 1020 >> 4);
  EXPECT_EQ(front.average_fog(), 100 >> 2);

  qv::DrawFace face{};
  front.draw_face(face);
  EXPECT_EQ(face.vertex_count, 4);
  EXPECT_EQ(face.vertices[0].screen_x, 0.0f);
  EXPECT_EQ(face.vertices[0].w, 0.0f);
  EXPECT_EQ(face.vertices[0].camera[2], 400.0f);
  EXPECT_EQ(face.vertices[1].camera[2], -0.001f);  // a real zero is kept apart from "none"
  EXPECT_EQ(face.vertices[3].back[0], 7.0f);

  qv::render_subpixel = true;
  qv::render_perspective = true;
  qv::render_camera_fixed = true;
  qv::DrawFace fixed{};
  front.draw_face(fixed);
  EXPECT_EQ(fixed.vertices[0].screen_x, 0.25f);
  EXPECT_EQ(fixed.vertices[0].w, 400.0f);
  EXPECT_EQ(fixed.vertices[0].camera[2], 0.0f);

  // Each packed value holds u in its low byte and v in its high byte: 0x1020 gives u = 32/256 and
  // v = 16/256.
  const std::uint16_t uvs[3] = {0x1020, 0xFF00, 0x0080};
  render_face_uvs(face, uvs);
  EXPECT_EQ(face.vertices[0].u, 0x20 / 256.0f);
  EXPECT_EQ(face.vertices[0].v, 0x10 / 256.0f);
  EXPECT_EQ(face.vertices[1].v, 255 / 256.0f);
  EXPECT_EQ(face.vertices[2].u, 0.5f);
}
}  // namespace
