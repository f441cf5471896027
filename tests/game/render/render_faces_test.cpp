// tests/game/render/render_faces_test.cpp: winding, ordering depth, fog, draw faces, sprites and the
// hand-over of face positions to the smoothing.
#include "src/game/render/render_faces.h"

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/render_switches.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"
#include "tests/support/host_state.h"

namespace {
class RenderFaces : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    qv::host_begin_frame();
    qv::render_subpixel = false;
    qv::render_perspective = false;
    qv::render_camera_fixed = false;
  }
  void TearDown() override {
    // The switches are globals that outlive the test, so they are turned off again here for
    // whatever runs next in the same program.
    qv::render_subpixel = false;
    qv::render_perspective = false;
    qv::render_camera_fixed = false;
    qvtest::reset_host_state();
  }
  // A new update seen from the origin, drawing for `tag`.
  static void next_update(std::uint16_t tag) {
    qv::host_begin_frame();
    // The same camera is stated in each update, so any offset a test finds between two updates
    // comes from the corners it moved.
    qv::host_frame_camera({0, 0, 0, 0}, {0, 0, 0, 0}, {160, 120, 200, 11000}, {0, 0, 0});
    qv::render_entity_tag = tag;
    qv::render_entity_identity = 0;
  }
};

// A projected vertex: integer screen position, exact screen position and view-space position.
QvScreenVertex vertex(std::int16_t x, std::int16_t y, float fx, float fy, float cx, float cy,
                      float cz) {
  QvScreenVertex v{};
  v.position = {x, y};
  v.fx = fx;
  v.fy = fy;
  v.cx = cx;
  v.cy = cy;
  v.cz = cz;
  // A corner nearer than 16 has its w held at 16, so its screen position no longer matches its
  // true place. The winding test has to notice this and fall back on cx, cy and cz.
  v.w = cz > 16 ? cz : 16;
  return v;
}

// One pair of numbers serves as integer, exact and view-space position. The depth of 200 is well
// past the near limit of 16, so these corners are judged by their screen area.
QvScreenVertex at(std::int16_t x, std::int16_t y) { return vertex(x, y, x, y, x, y, 200); }

TEST_F(RenderFaces, WindingTable) {
  QvScreenVertex transformed = at(0, 10);
  transformed.w = 0;  // transform only: no view-space test even when near
  transformed.cz = 0;
  // The plain result is twice the screen area, so (10, 0) and (0, 10) give 100. The other paths
  // give only a sign: an exact area of 0.25 would be lost as an integer. In the near case the
  // clamped screen positions give -100, but the view-space product of (0, 0, 100), (10, 0, 100)
  // and (0, 10, -50) is 10000, so the face is kept as 1.
  const struct {
    const char* name;
    QvScreenVertex a, b, c;
    bool subpixel;
    std::int64_t winding;
  } cases[] = {
      {"screen area, not reduced to its sign", at(0, 0), at(10, 0), at(0, 10), false, 100},
      {"the other way round", at(0, 0), at(0, 10), at(10, 0), false, -100},
      {"degenerate", at(0, 0), at(5, 5), at(10, 10), false, 0},
      {"subpixel: the sign of the exact area", vertex(0, 0, 0, 0, 0, 0, 200),
       vertex(0, 0, 0.5f, 0, 1, 0, 200), vertex(0, 0, 0, 0.5f, 0, 1, 200), true, 1},
      {"subpixel ignores the integer area", vertex(0, 0, 0, 0, 0, 0, 200),
       vertex(10, 0, 0, 0.5f, 0, 1, 200), vertex(0, 10, 0.5f, 0, 1, 0, 200), true, -1},
      // c lies behind the near limit: its clamped screen position would cull the face.
      {"near vertex: view-space triple product", vertex(0, 0, 0, 0, 0, 0, 100),
       vertex(10, 0, 10, 0, 10, 0, 100), vertex(0, -10, 0, -10, 0, 10, -50), false, 1},
      {"near vertex, wound back", vertex(0, 0, 0, 0, 0, 0, 100), vertex(0, -10, 0, -10, 0, 10, -50),
       vertex(10, 0, 10, 0, 10, 0, 100), false, -1},
      {"off screen: fx at the clamp", vertex(0, 0, 0, 0, 0, 0, 100),
       vertex(10, 0, 1023, 0, 10, 0, 100), vertex(0, -10, 0, -10, 0, 10, 100), true, 1},
      {"an unprojected vertex keeps the screen test", at(0, 0), at(10, 0), transformed, false, 100},
  };
  for (const auto& c : cases) {
    // The switch is read when the winding is computed, so it is set for each row before the call.
    qv::render_subpixel = c.subpixel;
    EXPECT_EQ(render_face_winding(c.a, c.b, c.c), c.winding) << c.name;
  }
}

TEST_F(RenderFaces, ProjectedTrianglesAreKeptOnlyWhenFacingTheViewer) {
  const QvScreenVertex projected[4] = {at(0, 0), at(10, 0), at(0, 10), at(10, 10)};
  const auto front = render_projected_triangle(projected, 0, 1, 2);
  ASSERT_TRUE(front.has_value());
  EXPECT_EQ(front->vertex_count, 3);
  EXPECT_EQ(front->vertices[2].position.vy, 10);
  EXPECT_EQ(front->vertices[3].position.vx, 0);  // the fourth is cleared
  EXPECT_FALSE(render_projected_triangle(projected, 0, 2, 1).has_value());
  // Using corner 0 twice leaves no area. Only a winding above 0 is kept, so a face seen exactly
  // edge-on is dropped like one facing away.
  EXPECT_FALSE(render_projected_triangle(projected, 0, 0, 3).has_value());  // winding 0

  // Facing was settled by the first three corners. Adding the fourth does not test it again; it
  // only fills the last corner and raises the count to 4.
  QvProjectedFace quad = *front;
  quad.complete_quad(projected[3]);
  EXPECT_EQ(quad.vertex_count, 4);
  EXPECT_EQ(quad.vertices[3].position.vx, 10);
}

TEST_F(RenderFaces, OrderingDepthAndFogTable) {
  // A triangle divides its sum by 3 and then shifts by 2: 10 + 11 + 12 = 33 gives fog 11 and depth
  // 2. A quad only shifts: 1007 gives 251 and 62. Rounding therefore differs between the two, and
  // negative sums show it most.
  const struct {
    std::int16_t values[4];
    int count, depth, fog;
  } cases[] = {
      {{10, 11, 12, 0}, 3, 2, 11},        {{16, 16, 16, 16}, 4, 4, 16},
      {{400, 401, 0, 0}, 3, 66, 267},      // (801 / 3) >> 2 and 801 / 3
      {{-7, 0, 0, 0}, 3, -1, -2},          // the division truncates, the shift floors
      {{100, 200, 300, 407}, 4, 62, 251},  // 1007 >> 4 and 1007 >> 2
  };
  for (const auto& c : cases) {
    QvProjectedFace face{};
    face.vertex_count = static_cast<std::uint8_t>(c.count);
    // Both fields get the same number, so one row can state the depth and the fog expected from a
    // single sum.
    for (int i = 0; i < 4; ++i) face.vertices[i].sz = face.vertices[i].p2 = c.values[i];
    EXPECT_EQ(face.ordering_depth(), c.depth) << c.values[0];
    EXPECT_EQ(face.average_fog(), c.fog) << c.values[0];
  }
}

TEST_F(RenderFaces, DrawFaceCornersBySwitches) {
  QvProjectedFace face{};
  face.vertex_count = 4;
  // The integer and exact positions differ on purpose, so each check below shows which of the two
  // was used.
  face.vertices[0] = vertex(3, 4, 3.25f, 4.5f, 1, 2, 400);
  face.vertices[1] = vertex(5, 6, 5.5f, 6.5f, 1, 2, 0);  // exactly 0 in view space
  face.vertices[2] = vertex(7, 8, 7.5f, 8.5f, 1, 2, 300);
  face.vertices[3] = vertex(9, 9, 9.5f, 9.5f, 1, 2, 300);
  face.vertices[0].lx = 11;
  face.vertices[0].bz = 12;
  face.vertices[2].part = 5;
  face.vertices[3].part = 9;

  const qv::DrawFace plain = face.draw_face();
  EXPECT_EQ(plain.vertex_count, 4);
  EXPECT_EQ(plain.shaded, 0);
  EXPECT_EQ(plain.enhanced, 1);
  EXPECT_EQ(plain.part, 9);  // the last corner's part
  EXPECT_EQ(plain.order_depth, 0);
  EXPECT_EQ(plain.vertices[0].screen_x, 3.0f);
  EXPECT_EQ(plain.vertices[0].w, 0.0f);
  EXPECT_EQ(plain.vertices[0].camera[2], 400.0f);
  // A depth of 0 in camera marks a corner without a view-space position, as on a face fixed to the
  // camera. A corner lying exactly at 0 is nudged to -0.001 so that it is not mistaken for one.
  EXPECT_EQ(plain.vertices[1].camera[2], -0.001f);
  EXPECT_EQ(plain.vertices[0].local[0], 11.0f);
  EXPECT_EQ(plain.vertices[0].back[2], 12.0f);
  EXPECT_EQ(plain.vertices[0].color[3], 0.0f);  // colours are the enqueuer's

  qv::render_subpixel = true;
  qv::render_perspective = true;
  const qv::DrawFace exact = face.draw_face();
  // With both switches on, the exact position and the real w replace the whole pixels and the 0
  // seen above. Corner 1 has view depth 0, so its w is the held minimum of 16.
  EXPECT_EQ(exact.vertices[0].screen_x, 3.25f);
  EXPECT_EQ(exact.vertices[0].screen_y, 4.5f);
  EXPECT_EQ(exact.vertices[0].w, 400.0f);
  EXPECT_EQ(exact.vertices[1].w, 16.0f);

  qv::render_camera_fixed = true;
  const qv::DrawFace fixed = face.draw_face();
  // Fixed to the camera, the face loses its view-space positions but keeps its model-space
  // corners.
  EXPECT_EQ(fixed.vertices[0].camera[2], 0.0f);
  EXPECT_EQ(fixed.vertices[0].camera[0], 0.0f);
  EXPECT_EQ(fixed.vertices[0].local[0], 11.0f);

  face.vertex_count = 3;
  // The part comes from the last corner in use, now index 2, and the fourth corner stays zero
  // although the projected face still has data there.
  EXPECT_EQ(face.draw_face().part, 5);
  EXPECT_EQ(face.draw_face().vertices[3].screen_x, 0.0f);

  qv::DrawFace textured = face.draw_face();
  // The low byte is u and the high byte v, each divided by 256: 0x1020 gives u 32 / 256 and v 16 /
  // 256. The highest value, 255, therefore stays just below 1.
  const std::uint16_t uvs[3] = {0x1020, 0xFF00, 0x0080};
  render_face_uvs(textured, uvs);
  EXPECT_EQ(textured.vertices[0].u, 0x20 / 256.0f);
  EXPECT_EQ(textured.vertices[0].v, 0x10 / 256.0f);
  EXPECT_EQ(textured.vertices[1].v, 255 / 256.0f);
  EXPECT_EQ(textured.vertices[2].u, 0.5f);
}

TEST_F(RenderFaces, SpritesColourCornersAndKeys) {
  qv::FaceMaterial material{};
  material.textured = 1;
  material.source = {896, 256, 0, 500, 0};
  material.blend = 1;
  // Key 16388 keeps its low 14 bits, 16388 - 16384 = 4. The right edge is 32 + 255 = 287 on
  // screen, while in the texture 10 + 250 = 260 wraps to 4.
  sprite_add_ft4({32, 0, 255, 240}, {10, 20, 250, 240}, material, {128, 64, 255, 0}, 16384 + 4);
  qv::FaceMaterial plain_mode = material;
  plain_mode.textured = 0;
  sprite_add_ft4({0, 0, 1, 1}, {0x1FF, 0, 1, 1}, plain_mode, {255, 0, 0, 0}, 7);
  // x is chosen so that adding the width passes the 16-bit limit: 32767 + 1 becomes -32768. Key
  // 0xFFFF is cut to 16383, the largest ordering depth a sprite can have.
  sprite_add_f4({32767, -5, 1, 10}, {255, 128, 0, 0}, 0xFFFF);
  ASSERT_EQ(qv::host.faces.size(), 3u);

  const qv::DrawFace& ft4 = qv::host.faces[0];
  EXPECT_EQ(ft4.vertex_count, 4);
  EXPECT_EQ(ft4.order_depth, 4);  // the key keeps 14 bits
  EXPECT_EQ(ft4.enhanced, 1);
  EXPECT_EQ(ft4.shaded, 0);
  EXPECT_EQ(ft4.material.source.clut_y, 500);
  // Corners run top left, top right, bottom left, bottom right, so the two right-hand ones are at
  // odd indices.
  const float corners[4][2] = {{32, 0}, {287, 0}, {32, 240}, {287, 240}};
  const float texels[4][2] = {{10, 20}, {4, 20}, {10, 4}, {4, 4}};  // the sums wrap at 8 bits
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ft4.vertices[i].screen_x, corners[i][0]) << i;
    EXPECT_EQ(ft4.vertices[i].screen_y, corners[i][1]) << i;
    EXPECT_EQ(ft4.vertices[i].u, texels[i][0] / 256) << i;
    EXPECT_EQ(ft4.vertices[i].v, texels[i][1] / 256) << i;
    EXPECT_EQ(ft4.vertices[i].color[0], 1.0f) << i;  // 128 / 128 for a textured face
    // A textured face divides its colour by 128, which makes 128 neutral and lets 255 brighten the
    // texture to almost twice its value. Any other mode divides by 255.
    EXPECT_EQ(ft4.vertices[i].color[2], 255.0f / 128) << i;
    EXPECT_EQ(ft4.vertices[i].color[3], 1.0f) << i;
    EXPECT_EQ(ft4.vertices[i].clear[0], 0.0f) << i;
    EXPECT_EQ(ft4.vertices[i].camera[2], 0.0f) << i;
  }

  const qv::DrawFace& other_mode = qv::host.faces[1];
  EXPECT_EQ(other_mode.vertices[0].color[0], 1.0f);  // 255 / 255 unless the mode byte is 1
  EXPECT_EQ(other_mode.vertices[1].u, 0.0f);         // only the low byte of u counts: 0xFF + 1

  const qv::DrawFace& f4 = qv::host.faces[2];
  EXPECT_EQ(f4.order_depth, 16383);
  EXPECT_EQ(f4.material.textured, 0);
  EXPECT_EQ(f4.material.source.clut_y, 0);
  EXPECT_EQ(f4.vertices[1].screen_x, -32768.0f);  // x + w in 16 bits
  EXPECT_EQ(f4.vertices[2].screen_y, 5.0f);
  EXPECT_EQ(f4.vertices[3].color[0], 1.0f);
  EXPECT_NEAR(f4.vertices[3].color[1], 128.0f / 255, 1e-7);
  EXPECT_EQ(f4.vertices[3].color[2], 0.0f);
  EXPECT_EQ(f4.vertices[3].color[3], 1.0f);
  EXPECT_EQ(f4.vertices[0].u, 0.0f);
}

TEST_F(RenderFaces, ScreenFacesCarryTheirCornersWhileTagged) {
  qv::DrawFace face{};
  face.vertex_count = 3;
  // The 99 is a marker: if the untagged call touched the face at all, this value would be lost.
  face.vertices[0].back[0] = 99;
  next_update(0);
  render_carry_screen_face(face);  // untagged: nothing is handed over or changed
  EXPECT_EQ(face.vertices[0].back[0], 99.0f);

  next_update(0x520);
  for (int i = 0; i < 3; ++i) face.vertices[i].screen_x = 10.0f * i;
  render_carry_screen_face(face);
  next_update(0x520);
  for (int i = 0; i < 3; ++i) {
    face.vertices[i].screen_x = 10.0f * i + 4;
    face.vertices[i].screen_y = 2;
  }
  render_carry_screen_face(face);
  for (int i = 0; i < 3; ++i) {
    // The offset is the previous position minus the present one: x went from 10 * i to 10 * i + 4
    // and y from 0 to 2, giving -4 and -2.
    EXPECT_EQ(face.vertices[i].back[0], -4.0f) << i;
    EXPECT_EQ(face.vertices[i].back[1], -2.0f) << i;
  }
  EXPECT_EQ(face.vertices[3].back[0], 0.0f);  // only the face's corners
}

TEST_F(RenderFaces, SpritesCarryTheirModelCornersInFrontOfTheCamera) {
  // A matrix entry of 4096 is 1.0, so this placement does not turn or scale; it only sets the
  // sprite 3000 units ahead.
  const MATRIX placement{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 3000}};
  SVECTOR corners[4] = {{-10, -10, 0, 0}, {10, -10, 0, 0}, {-10, 10, 0, 0}, {10, 10, 0, 0}};
  qv::DrawFace face{};
  face.vertex_count = 4;
  for (qv::FaceVertex& v : face.vertices) v.camera[2] = 3000;

  next_update(0x300);
  render_carry_sprite(face, corners, placement);
  next_update(0x300);
  for (SVECTOR& c : corners) c.vx = static_cast<std::int16_t>(c.vx + 3);
  qv::DrawFace behind = face;
  behind.vertices[2].camera[2] = 0;
  render_carry_sprite(behind, corners, placement);  // a corner at the camera: nothing
  EXPECT_EQ(behind.part, 0);
  EXPECT_EQ(behind.vertices[0].local[0], 0.0f);

  // The rejected sprite handed nothing over in the last update, so a fresh one has to be recorded
  // before the next update has anything to be compared with.
  next_update(0x300);
  render_carry_sprite(face, corners, placement);
  next_update(0x300);
  for (SVECTOR& c : corners) c.vx = static_cast<std::int16_t>(c.vx + 3);
  render_carry_sprite(face, corners, placement);
  EXPECT_NE(face.part, 0);
  // Corner 1 began at x 10 and was shifted by 3 twice, giving 16. The offset back covers only the
  // latest shift, -3, and it is measured in the model's own space.
  EXPECT_EQ(face.vertices[1].local[0], 16.0f);
  EXPECT_EQ(face.vertices[1].local[1], -10.0f);
  EXPECT_EQ(face.vertices[1].back[0], -3.0f);
  EXPECT_EQ(face.vertices[1].back[1], 0.0f);

  // Fixed to the camera: the sprite is carried as the screen face it is.
  qv::render_camera_fixed = true;
  // This face has no view-space depth, yet it must not be refused like the sprite above: fixed to
  // the camera, it is compared by screen position, 0 to 6, and gets no part.
  qv::DrawFace plaque{};
  plaque.vertex_count = 4;
  next_update(0x510);
  render_carry_sprite(plaque, corners, placement);
  next_update(0x510);
  for (qv::FaceVertex& v : plaque.vertices) v.screen_x = 6;
  render_carry_sprite(plaque, corners, placement);
  EXPECT_EQ(plaque.vertices[3].back[0], -6.0f);
  EXPECT_EQ(plaque.part, 0);
}
}  // namespace

namespace {
TEST(ViewTransform, KeepsWhatIsNotGivenAndRebuildsBothMatrices) {
  QvRenderState state{};
  // x 5999 is the last unit of cell 2 and z 4000 the first, so the pair checks both edges of the
  // division by 2000.
  const VECTOR position{5999, -1500, 4000, 0};
  const SVECTOR rotation{200, 1024, 0, 0};
  render_set_view_transform(&state, &position, &rotation);
  EXPECT_EQ(state.view_cell.x, 2);
  EXPECT_EQ(state.view_cell.z, 2);
  MATRIX expected{};
  qv::matrix_set_rotation_xyz(rotation, expected);
  EXPECT_EQ(state.view_matrix.m[0][2], expected.m[0][2]);
  EXPECT_EQ(state.view_matrix.m[2][1], expected.m[2][1]);
  // The pitch matrix ignores the turn about y, so its first entry stays 4096, or 1.0, though the
  // view is turned by 1024, a quarter of 4096.
  EXPECT_EQ(state.pitch_matrix.m[0][0], 4096);  // about x alone
  EXPECT_EQ(state.pitch_matrix.m[1][2], -qv::angle_sine(200));

  // Both matrices are wiped so that the values checked next can only come from a rebuild, even
  // though no new position is given.
  state.view_matrix = MATRIX{};
  state.pitch_matrix = MATRIX{};
  const SVECTOR level{0, 1024, 0, 0};
  render_set_view_transform(&state, nullptr, &level);
  EXPECT_EQ(state.view_position.vx, 5999);
  EXPECT_EQ(state.view_cell.x, 2);
  EXPECT_EQ(state.view_matrix.m[1][1], 4096);
  EXPECT_EQ(state.pitch_matrix.m[2][2], 4096);

  // With neither value given, the matrices are still built from the stored rotation, so a caller
  // may pass null for whatever should stay as it is.
  render_set_view_transform(&state, nullptr, nullptr);
  EXPECT_EQ(state.view_rotation.vy, 1024);
  EXPECT_EQ(state.view_matrix.m[0][2], qv::angle_sine(1024));
}
}  // namespace
