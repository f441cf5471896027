// tests/game/render/render_enqueuers_test.cpp: models, map-cell models and sprites as draw faces: which
// primitive modes draw, their materials, colours, depth cue, ordering depth and sprite corners.
#include "src/game/render/render_enqueuers.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "tests/support/host_state.h"
#include "tests/support/tmd_builder.h"

namespace {
// Sends one-face models, map-cell models and sprites through the enqueue calls, then inspects the
// faces they add to qv::host.faces. The calls share global state: the model in slot 0, the
// projected vertices, the active material and colour, and the rendering switches. host_begin_frame
// empties the face list, so a test that counts faces begins a new frame for each case. A model
// must be loaded and projected before render_enqueue_tmd; map models and world sprites take matrix
// and projection as arguments, and screen sprites need neither.
constexpr MATRIX IDENTITY_AT_1000{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 1000}};
// Centre (160, 120), projection distance 200, depth cue from 11000. A point at x = -33 and depth
// 1000 lands at 160 - 33 * 200 / 1000 = 153.4, and a plane at depth 1000 is far too near to be
// faded.
constexpr qv::Projection PROJECTION{160, 120, 200, 11000};

class RenderEnqueuers : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    render_reset_module_state();
    render_enqueuers_reset_module_state();
    qv::render_subpixel = false;
    qv::render_perspective = false;
    qv::render_camera_fixed = false;
    qv::host_begin_frame();
    // A back colour of 256 leaves a lit colour as it came; the far colour is black.
    qv::LightingEnvironment& l = game_graphics_runtime.render_state.lighting;
    // Clearing the whole structure also makes the far colour black. It has to come before the back
    // colour is set, or the 256 would be lost.
    l = {};
    l.back_r = l.back_g = l.back_b = 256;
  }
  void TearDown() override {
    qv::render_subpixel = false;
    qv::render_perspective = false;
    qv::render_camera_fixed = false;
    qvtest::reset_host_state();
  }

  // A model of one square of side 100 in the z = 0 plane, facing the camera, with one face.
  void load_model(const qvtest::TmdFaceSpec& face) {
    qvtest::TmdObjectSpec object;
    object.vertices = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}, {100, 100, 0, 0}};
    // The two normals point along different axes, so a corner's normal tells which one was used:
    // face_of gives corner 1 normal 1 and the other corners normal 0.
    object.normals = {{0, 0, -4096, 0}, {0, -4096, 0, 0}};
    object.packets = {qvtest::tmd_face_packet(face)};
    // tmd_register gets only an address and a size, so the member keeps the buffer alive for the
    // project and enqueue calls made after this method returns. The next load replaces it.
    m_model = std::make_unique<qvtest::AlignedBytes>(qvtest::make_tmd({object}));
    const QvTmdContext context = render_tmd_context();
    tmd_register(context, 0, m_model->data(), m_model->size());
    tmd_select_object_vertices(context, 0);
  }
  void project(const MATRIX& matrix = IDENTITY_AT_1000) { tmd_project_vertices(4, matrix, PROJECTION); }

  std::unique_ptr<qvtest::AlignedBytes> m_model;
};

qvtest::TmdFaceSpec face_of(std::uint8_t mode) {
  qvtest::TmdFaceSpec face{};
  face.mode = mode;
  face.vertices[0] = 0, face.vertices[1] = 1, face.vertices[2] = 2, face.vertices[3] = 3;
  face.normals[0] = 0, face.normals[1] = 1, face.normals[2] = 0, face.normals[3] = 0;
  // The low byte is u and the high byte v: 0x0020 is u 32, 0x2000 is v 32.
  face.uvs[0] = 0x0000, face.uvs[1] = 0x0020, face.uvs[2] = 0x2000, face.uvs[3] = 0x2020;
  face.tpage = 0xB5;  // page 5 (x 320), lower half, blend 2, 8-bit
  // The palette's row starts at bit 6 and its column lies below in steps of 16, so this is y 490
  // and x 3 * 16 = 48.
  face.clut = (490 << 6) | 3;
  face.color = 0x00FF8040;
  return face;
}

TEST_F(RenderEnqueuers, ModeTable) {
  struct Case {
    std::uint8_t mode;
    bool drawn, retextured, textured, semi, gouraud;
  };
  // In the modes from 0x20 to 0x3E, bit 0x10 means gouraud, 8 four corners, 4 textured and 2
  // semi-transparent. Modes both textured and semi-transparent are not drawn, nor are the odd ones
  // listed or those from 0x40 up. Retexturing needs a mode that is drawn and textured. For
  // example, 0x32 = 0x20 + 0x10 + 2 is a semi-transparent gouraud triangle, drawn but not
  // retextured.
  const Case cases[] = {
      {0x20, true, false, false, false, false}, {0x22, true, false, false, true, false},
      {0x24, true, true, true, false, false},   {0x26, false, false, true, true, false},
      {0x28, true, false, false, false, false}, {0x2A, true, false, false, true, false},
      {0x2C, true, true, true, false, false},   {0x2E, false, false, true, true, false},
      {0x30, true, false, false, false, true},  {0x32, true, false, false, true, true},
      {0x34, true, true, true, false, true},    {0x36, false, false, true, true, true},
      {0x38, true, false, false, false, true},  {0x3A, true, false, false, true, true},
      {0x3C, true, true, true, false, true},    {0x3E, false, false, true, true, true},
      {0x21, false, false, false, false, false}, {0x25, false, false, true, false, false},
      {0x40, false, false, false, false, false}, {0x60, false, false, false, false, false},
  };
  // Page 768 and palette row 480 differ from the face's own 320 and 490, so the checks can tell
  // which material a face was given.
  game_graphics_runtime.active_material = render_material(768, 0, 0, 480, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{c.mode});
    EXPECT_EQ(render_tmd_mode_drawn(c.mode, false), c.drawn);
    EXPECT_EQ(render_tmd_mode_drawn(c.mode, true), c.retextured);
    load_model(face_of(c.mode));
    for (bool retextured : {false, true}) {
      qv::host_begin_frame();
      project();
      if (retextured) {
        render_enqueue_tmd_retextured(0, 0, &render_light_matrices[0]);
      } else {
        render_enqueue_tmd(0, 0, &render_light_matrices[0]);
      }
      ASSERT_EQ(qv::host.faces.size(), (retextured ? c.retextured : c.drawn) ? 1u : 0u);
      if (qv::host.faces.empty()) continue;
      const qv::DrawFace& f = qv::host.faces[0];
      EXPECT_EQ(f.vertex_count, (c.mode & 8) ? 4 : 3);
      EXPECT_EQ(f.semi_transparent, c.semi ? 1 : 0);
      EXPECT_EQ(f.shaded, c.gouraud ? 1 : 0);
      EXPECT_EQ(f.material.textured, c.textured ? 1 : 0);
      EXPECT_EQ(f.light_set, 1);
      EXPECT_FLOAT_EQ(f.reach, 2.0f);
      EXPECT_EQ(f.order_depth, 250);  // a plane at depth 1000
      if (retextured) {
        EXPECT_EQ(f.material.source.page_x, 768);
        EXPECT_EQ(f.material.source.clut_y, 480);
      } else if (c.textured) {
        EXPECT_EQ(f.material.source.page_x, 320);
        EXPECT_EQ(f.material.source.page_y, 256);
        EXPECT_EQ(f.material.source.clut_x, 48);
        EXPECT_EQ(f.material.source.clut_y, 490);
        EXPECT_EQ(f.material.source.depth, 1);
        EXPECT_EQ(f.material.blend, 2);
      }
      if (c.textured) {
        EXPECT_FLOAT_EQ(f.vertices[1].u, 32 / 256.0f);
        EXPECT_FLOAT_EQ(f.vertices[2].v, 32 / 256.0f);
        // The base colour 128 lit unchanged, over 128.
        EXPECT_FLOAT_EQ(f.vertices[0].clear[0], 1.0f);
        EXPECT_EQ(f.tint[0], 128);
      } else {
        // The packet colour over 255.
        EXPECT_FLOAT_EQ(f.vertices[0].clear[0], 0x40 / 255.0f);
        EXPECT_FLOAT_EQ(f.vertices[0].clear[2], 1.0f);
        EXPECT_EQ(f.tint[1], 0x80);
      }
      EXPECT_FLOAT_EQ(f.vertices[0].color[3], 1.0f);
      // Flat faces carry the face normal on every corner, gouraud faces their own.
      EXPECT_FLOAT_EQ(f.vertices[1].normal[1], c.gouraud ? -4096.0f : 0.0f);
      EXPECT_FLOAT_EQ(f.vertices[0].normal[2], -4096.0f);
    }
  }
}

TEST_F(RenderEnqueuers, DepthCueOfFlatGouraudAndSemiTransparentGouraudFaces) {
  game_graphics_runtime.render_state.lighting.back_r = 256;
  const qv::Projection fogged{160, 120, 200, 100};  // depth cue from 100 on: heavy at 1000
  struct Case {
    std::uint8_t mode;
    bool cued;
  };
  // Of the modes listed, only the semi-transparent gouraud ones, 0x32 and 0x3A, keep their lit
  // colour; the flat semi-transparent 0x22 fades.
  const Case cases[] = {{0x20, true}, {0x30, true}, {0x38, true}, {0x32, false}, {0x3A, false}, {0x22, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{c.mode});
    load_model(face_of(c.mode));
    qv::host_begin_frame();
    tmd_project_vertices(4, IDENTITY_AT_1000, fogged);
    render_enqueue_tmd(0, 0, &render_light_matrices[0]);
    ASSERT_EQ(qv::host.faces.size(), 1u);
    const qv::DrawFace& f = qv::host.faces[0];
    for (int i = 0; i < f.vertex_count; ++i) {
      // clear holds the lit colour before the cue and color the one after it. The far colour is
      // black, so a cue can only lower the red value.
      EXPECT_EQ(f.vertices[i].color[0] < f.vertices[i].clear[0], c.cued) << "corner " << i;
      EXPECT_FLOAT_EQ(f.vertices[i].color[0], f.vertices[0].color[0]) << "one cue for every corner";
    }
  }
}

TEST_F(RenderEnqueuers, OrderingDepthLimitsAndWrap) {
  load_model(face_of(0x20));
  struct Case {
    std::int16_t bias;
    int faces, order_depth;
  };
  // Without a bias the order is 1000 / 4 = 250. A sum of 4 is dropped and 5 is the lowest drawn.
  // 250 + 16134 = 16384 wraps to 0 and is still drawn, so the lower limit applies to the sum
  // before the wrap.
  const Case cases[] = {{-246, 0, 0}, {-245, 1, 5}, {10, 1, 260}, {16133, 1, 16383}, {16134, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bias);
    qv::host_begin_frame();
    project();
    render_enqueue_tmd(0, c.bias, &render_light_matrices[0]);
    ASSERT_EQ(static_cast<int>(qv::host.faces.size()), c.faces);
    if (c.faces == 1) {
      EXPECT_EQ(qv::host.faces[0].order_depth, c.order_depth);
    }
  }
}

TEST_F(RenderEnqueuers, BackFacingFacesAreSkipped) {
  qvtest::TmdFaceSpec face = face_of(0x2C);
  // Swapping corners 1 and 2 reverses the winding, which turns the square's back to the camera.
  // The normals stay as they were, so they are not what decides.
  face.vertices[1] = 2, face.vertices[2] = 1;
  load_model(face);
  project();
  render_enqueue_tmd(0, 0, &render_light_matrices[0]);
  EXPECT_TRUE(qv::host.faces.empty());
}

TEST_F(RenderEnqueuers, MapModelsDrawOnlyOpaqueFlatTexturedFacesBehindModels) {
  struct Case {
    std::uint8_t mode;
    std::int32_t z;  // the plane's depth
    int faces, order_depth;
  };
  // Map faces are ordered at depth / 4 + 200: 1000 gives 450, 2000 gives 700 and 8 gives 202. The
  // added 200 puts them behind a model at the same depth, and the plane at 8, whose 2 would be
  // dropped for a model, is drawn.
  const Case cases[] = {
      {0x24, 1000, 1, 450}, {0x2C, 1000, 1, 450}, {0x34, 1000, 0, 0}, {0x20, 1000, 0, 0},
      {0x26, 1000, 0, 0},   {0x2C, 8, 1, 202},  // never too near
      {0x2C, 2000, 1, 700},
  };
  const MATRIX light = game_graphics_runtime.render_state.light_matrix;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{c.mode} << std::dec << " z " << c.z);
    load_model(face_of(c.mode));
    qv::host_begin_frame();
    MATRIX matrix = IDENTITY_AT_1000;
    matrix.t[2] = c.z;
    render_enqueue_map(0, &light, &matrix, &PROJECTION);
    ASSERT_EQ(static_cast<int>(qv::host.faces.size()), c.faces);
    if (c.faces == 0) continue;
    const qv::DrawFace& f = qv::host.faces[0];
    EXPECT_EQ(f.order_depth, c.order_depth);
    // Unlike the flat faces of render_enqueue_tmd, these are marked shaded, although each corner
    // still carries the face normal. The tint is the base colour 128, not the packet's red of
    // 0x40.
    EXPECT_EQ(f.shaded, 1);
    EXPECT_EQ(f.light_set, 1);
    EXPECT_FLOAT_EQ(f.reach, 2.0f);
    EXPECT_EQ(f.tint[0], 128);
    EXPECT_EQ(f.material.source.page_x, 320);
    EXPECT_FLOAT_EQ(f.vertices[0].normal[2], -4096.0f);
    EXPECT_FLOAT_EQ(f.vertices[1].normal[2], -4096.0f);
  }
}

TEST_F(RenderEnqueuers, WorldSprites) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  g.active_material = render_material(896, 0, 0, 489, 1);
  g.active_render_color = {128, 64, 255, 0};
  const QvSpriteQuad quad = sprite_quad(200, 10, 100, 20, -50, -50, 100, 100);
  qv::render_perspective = true;
  struct Case {
    QvSpriteDepthCueMode mode;
    std::int16_t bias;
    std::int32_t z;
    bool camera_fixed;
    int faces;
    float reach;
  };
  // A mode of 7 gets the same reach as the normal one. At z 19 the whole division 19 / 4 gives 4,
  // one short of the lowest order drawn; a bias of 1 brings it to 5.
  const Case cases[] = {
      {QV_SPRITE_DEPTH_CUE_NORMAL, 0, 1000, false, 1, 1.0f},
      {QV_SPRITE_DEPTH_CUE_STRONG, 0, 1000, false, 1, 1.5f},
      {static_cast<QvSpriteDepthCueMode>(7), 0, 1000, false, 1, 1.0f},
      {QV_SPRITE_DEPTH_CUE_NORMAL, 0, 19, false, 0, 0},   // 19 / 4 is below 5
      {QV_SPRITE_DEPTH_CUE_NORMAL, 1, 19, false, 1, 1.0f},
      {QV_SPRITE_DEPTH_CUE_NORMAL, 0, 1000, true, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bias " << c.bias << " z " << c.z);
    qv::host_begin_frame();
    qv::render_camera_fixed = c.camera_fixed;
    MATRIX matrix = IDENTITY_AT_1000;
    matrix.t[2] = c.z;
    render_enqueue_sprite(&quad, c.bias, c.mode, &render_light_matrices[2], &matrix, &PROJECTION);
    ASSERT_EQ(static_cast<int>(qv::host.faces.size()), c.faces);
    if (c.faces == 0) continue;
    const qv::DrawFace& f = qv::host.faces[0];
    EXPECT_FLOAT_EQ(f.reach, c.reach);
    EXPECT_EQ(f.order_depth, c.bias + c.z / 4);
    EXPECT_EQ(f.enhanced, 0);
    EXPECT_EQ(f.light_set, 0);
    EXPECT_EQ(f.material.source.page_x, 896);
    // u 200 + 100 wraps to 44.
    EXPECT_FLOAT_EQ(f.vertices[0].u, 200 / 256.0f);
    EXPECT_FLOAT_EQ(f.vertices[1].u, 44 / 256.0f);
    EXPECT_FLOAT_EQ(f.vertices[3].v, 30 / 256.0f);
    // Corners in the console's quad order: top left, top right, bottom left, bottom right.
    EXPECT_LT(f.vertices[0].screen_x, f.vertices[1].screen_x);
    EXPECT_LT(f.vertices[0].screen_y, f.vertices[2].screen_y);
    EXPECT_GT(f.vertices[3].w, 0.0f);
    EXPECT_EQ(f.vertices[3].camera[2], c.camera_fixed ? 0.0f : static_cast<float>(c.z));
    // Lit with back colour only: the colour unchanged over 128.
    EXPECT_FLOAT_EQ(f.vertices[2].clear[1], 0.5f);
  }
}

// A corner 33 units left of the centre at depth 1000 lands 6.6 pixels left of the picture's centre:
// whole pixels and no perspective weight unless the switches ask for them.
TEST_F(RenderEnqueuers, WorldSpriteCornersFollowTheSubpixelAndPerspectiveSwitches) {
  game_graphics_runtime.active_material = render_material(896, 0, 0, 489, 1);
  const QvSpriteQuad quad = sprite_quad(0, 0, 16, 16, -33, -33, 66, 66);
  for (const bool subpixel : {false, true}) {
    for (const bool perspective : {false, true}) {
      SCOPED_TRACE(testing::Message() << "subpixel " << subpixel << " perspective " << perspective);
      qv::render_subpixel = subpixel;
      qv::render_perspective = perspective;
      qv::host_begin_frame();
      render_enqueue_sprite(&quad, 0, QV_SPRITE_DEPTH_CUE_NORMAL, &render_light_matrices[2], &IDENTITY_AT_1000,
                            &PROJECTION);
      ASSERT_EQ(qv::host.faces.size(), 1u);
      const qv::FaceVertex& corner = qv::host.faces[0].vertices[0];
      if (subpixel) {
        EXPECT_NEAR(corner.screen_x, 153.4f, 0.001f);
      } else {
        // Passes for a position rounded either way, 153 or 154; the test fixes only that it is
        // whole.
        EXPECT_EQ(corner.screen_x, std::floor(corner.screen_x));
        EXPECT_NEAR(corner.screen_x, 153.4f, 1.0f);
      }
      EXPECT_FLOAT_EQ(corner.w, perspective ? 1000.0f : 0.0f);
    }
  }
}

TEST_F(RenderEnqueuers, StrongDepthCueFadesMore) {
  const QvSpriteQuad quad = sprite_quad(0, 0, 16, 16, -50, -50, 100, 100);
  game_graphics_runtime.active_material = render_material(896, 0, 0, 489, 1);
  game_graphics_runtime.active_render_color = {128, 128, 128, 0};
  const qv::Projection fogged{160, 120, 200, 500};
  float colour[2];
  for (int strong = 0; strong < 2; ++strong) {
    qv::host_begin_frame();
    render_enqueue_sprite(&quad, 0, strong ? QV_SPRITE_DEPTH_CUE_STRONG : QV_SPRITE_DEPTH_CUE_NORMAL,
                          &render_light_matrices[2], &IDENTITY_AT_1000, &fogged);
    ASSERT_EQ(qv::host.faces.size(), 1u);
    colour[strong] = qv::host.faces[0].vertices[0].color[0];
    // clear takes no part in the cue: 128 / 128 stays 1 in both modes, so the difference checked
    // below comes from the cue alone.
    EXPECT_FLOAT_EQ(qv::host.faces[0].vertices[0].clear[0], 1.0f);
  }
  EXPECT_LT(colour[1], colour[0]);
  EXPECT_LT(colour[0], 1.0f);
}

TEST_F(RenderEnqueuers, ScreenSprites) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  g.active_render_color = {64, 128, 255, 0};
  const QvSpriteQuad quad = sprite_quad(10, 20, 30, 40, 100, 50, 20, 10);
  for (bool textured : {true, false}) {
    SCOPED_TRACE(textured);
    qv::host_begin_frame();
    // A default material is an untextured one. The colour scale depends on it: green 128 is
    // divided by 128 with a texture and by 255 without.
    g.active_material = textured ? render_material(896, 256, 0, 500, 0) : qv::FaceMaterial{};
    render_screen_sprite(&quad);
    ASSERT_EQ(qv::host.faces.size(), 1u);
    const qv::DrawFace& f = qv::host.faces[0];
    EXPECT_EQ(f.order_depth, 1);
    EXPECT_EQ(f.enhanced, 1);
    EXPECT_EQ(f.vertex_count, 4);
    // The quad's position and size are already in pixels: right edge 100 + 20 = 120, bottom edge
    // 50 + 10 = 60. The texture corner likewise ends at 10 + 30 = 40 and 20 + 40 = 60.
    const float corners[4][2] = {{100, 50}, {120, 50}, {100, 60}, {120, 60}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(f.vertices[i].screen_x, corners[i][0]);
      EXPECT_FLOAT_EQ(f.vertices[i].screen_y, corners[i][1]);
      EXPECT_FLOAT_EQ(f.vertices[i].camera[2], 0.0f);
    }
    EXPECT_FLOAT_EQ(f.vertices[3].u, 40 / 256.0f);
    EXPECT_FLOAT_EQ(f.vertices[3].v, 60 / 256.0f);
    EXPECT_FLOAT_EQ(f.vertices[0].color[1], textured ? 1.0f : 128 / 255.0f);
  }
}

// A frame for a renderer that draws nothing gets no faces, unless a recorder takes the frames; the
// models are checked all the same.
TEST_F(RenderEnqueuers, AFrameThatGoesNowhereGetsNoFacesButItsModelsAreChecked) {
  ASSERT_TRUE(qv::renderer_start(qv::make_null_backend()));
  EXPECT_FALSE(qv::host_faces_shown());
  const QvSpriteQuad quad = sprite_quad(10, 20, 30, 40, -50, -50, 100, 100);
  const MATRIX* light = &render_light_matrices[0];
  load_model(face_of(0x24));
  qv::host_begin_frame();
  project();
  render_enqueue_tmd(0, 0, light);
  // Checks the map model's faces without adding one to the frame, as the empty list below
  // confirms.
  render_check_map(0);
  render_enqueue_sprite(&quad, 0, QV_SPRITE_DEPTH_CUE_NORMAL, light, &IDENTITY_AT_1000, &PROJECTION);
  render_screen_sprite(&quad);
  EXPECT_TRUE(qv::host.faces.empty());

  // A sink makes the faces wanted again although the backend still draws nothing. It takes effect
  // within the current frame: no new frame or projection is needed before the next calls.
  qv::frame_handover_set_sink([](const qv::GameFrame&, std::uint64_t) {});
  EXPECT_TRUE(qv::host_faces_shown());
  render_enqueue_tmd(0, 0, light);
  render_screen_sprite(&quad);
  EXPECT_EQ(qv::host.faces.size(), 2u);
  // Without the sink the frame goes nowhere again, so the exits below are tested with faces that
  // would not be drawn.
  qv::frame_handover_set_sink(nullptr);

  // A face naming a vertex the model lacks stops the program whether it is drawn or not.
  qvtest::TmdFaceSpec bad = face_of(0x24);
  bad.vertices[2] = 9;
  load_model(bad);
  // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the tests
  // and the second check still runs.
  EXPECT_EXIT(render_check_map(0), testing::ExitedWithCode(1), "TMD face vertex exceeds its projected array");
  EXPECT_EXIT(render_enqueue_tmd(0, 0, light), testing::ExitedWithCode(1),
              "TMD face vertex exceeds its projected array");
  qv::renderer_stop();
}

TEST_F(RenderEnqueuers, ResetRestoresTheBaseColours) {
  // Each of the three globals is moved off its base value, so one that the reset left out would
  // fail its own check below.
  tmd_textured_primitive_color = {1, 2, 3, 0};
  map_textured_primitive_color.r = 9;
  render_sprite_light_normal.vz = 0;
  render_enqueuers_reset_module_state();
  EXPECT_EQ(tmd_textured_primitive_color.r, 128);
  EXPECT_EQ(map_textured_primitive_color.r, 128);
  EXPECT_EQ(render_sprite_light_normal.vz, 4096);
}
}  // namespace
