// tests/renderer/batching_test.cpp: draw faces turned into GPU vertices and runs in the game's depth order.
#include "port/renderer/batching.h"

#include <gtest/gtest.h>

#include "port/renderer/texture_layers.h"

namespace {
// An untextured screen-space face with its corners at the given screen points (camera z 0).
qv::DrawFace screen_face(std::int32_t depth, int count = 3, float size = 10) {
  // Zeroed, so unless a test sets more the face is opaque, has no texture and has no perspective
  // weights.
  qv::DrawFace face{};
  face.vertex_count = static_cast<std::uint8_t>(count);
  face.enhanced = 1;
  face.order_depth = depth;
  // Corners go top left, top right, bottom left, bottom right. All four are filled even for a
  // triangle, which uses just the first three.
  const float corners[4][2] = {{0, 0}, {size, 0}, {0, size}, {size, size}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].screen_x = corners[i][0];
    face.vertices[i].screen_y = corners[i][1];
    face.vertices[i].color[3] = 1;
  }
  return face;
}

// A face whose corners carry camera positions (no perspective weights).
qv::DrawFace camera_face(const float (&z)[4], int count = 4) {
  qv::DrawFace face = screen_face(0, count);
  const float xy[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].camera[0] = xy[i][0];
    face.vertices[i].camera[1] = xy[i][1];
    face.vertices[i].camera[2] = z[i];
  }
  return face;
}

// Only page_x differs between the sources made here, so faces with different page_x ask for
// different textures.
qv::FaceMaterial textured(std::uint16_t page_x, std::uint8_t blend) {
  qv::FaceMaterial m{};
  m.textured = 1;
  m.source = {page_x, 0, 0, 480, 0};
  m.blend = blend;
  return m;
}

// Keeps the texture layers from one run to the next. run begins a new update first; a test that
// needs the layers to stay taken calls batch_faces directly.
struct Batcher {
  qv::TextureLayers layers;
  qv::BatchRules rules;
  qv::FrameBatch run(const std::vector<qv::DrawFace>& faces) {
    layers.begin_update();
    return qv::batch_faces(faces, rules, layers);
  }
};

TEST(Batching, OrdersByKeyThenLaterEnqueuedFirst) {
  std::vector<qv::DrawFace> faces = {screen_face(5), screen_face(9), screen_face(9)};
  // The tint carries the position in the input, so the output shows the order: the two faces of
  // depth 9 come first, the later one ahead, then depth 5, giving 2, 1, 0.
  for (int i = 0; i < 3; ++i) faces[i].tint[0] = static_cast<std::uint8_t>(i);
  Batcher b;
  const qv::FrameBatch batch = b.run(faces);
  ASSERT_EQ(batch.vertices.size(), 9u);
  EXPECT_EQ(batch.vertices[0].in_tint[0], 2);
  EXPECT_EQ(batch.vertices[3].in_tint[0], 1);
  EXPECT_EQ(batch.vertices[6].in_tint[0], 0);
  // The three faces share all their drawing state and so merge into one run of 9 vertices.
  ASSERT_EQ(batch.runs.size(), 1u);
  EXPECT_EQ(batch.runs[0].count, 9u);
}

TEST(Batching, SkipsFacesWithoutThreeOrFourCorners) {
  std::vector<qv::DrawFace> faces;
  for (int count : {0, 1, 2, 5, 3}) faces.push_back(screen_face(1, count));
  Batcher b;
  EXPECT_EQ(b.run(faces).vertices.size(), 3u);
}

TEST(Batching, BlendCarriesFromTheLastTexturedFace) {
  qv::DrawFace glass = screen_face(10);
  glass.semi_transparent = 1;
  qv::DrawFace page = screen_face(5);
  page.material = textured(0, 3);
  qv::DrawFace later_glass = screen_face(1);
  later_glass.semi_transparent = 1;
  Batcher b;
  // Used until a textured face sets another blend. By depth, the first glass gets 2, the opaque
  // page is drawn with 0 but leaves its 3 behind, and the later glass takes that 3.
  b.rules.initial_blend = 2;
  qv::FrameBatch batch = b.run({glass, page, later_glass});
  ASSERT_EQ(batch.runs.size(), 3u);
  EXPECT_EQ(batch.runs[0].blend, 2);
  EXPECT_EQ(batch.runs[1].blend, 0);
  EXPECT_EQ(batch.runs[2].blend, 3);

  // A textured face that gets no layer still sets the blend, but is not drawn.
  for (int i = 0; i < qv::TextureLayers::LAYER_COUNT - 1; ++i) {  // with the page: all 256
    ASSERT_TRUE(b.layers.layer_for({static_cast<std::uint16_t>(i), 256, 0, 0, 2}));
  }
  qv::DrawFace orphan = screen_face(5);
  orphan.material = textured(64, 4);
  // Goes round Batcher::run, because a new update might let the layers just filled be used again
  // and the orphan would then get one.
  batch = qv::batch_faces(std::vector<qv::DrawFace>{glass, orphan, later_glass}, b.rules, b.layers);
  // Three vertices for each glass and none for the orphan, whose blend 4 still reaches the later
  // glass.
  ASSERT_EQ(batch.vertices.size(), 6u);
  ASSERT_EQ(batch.runs.size(), 2u);
  EXPECT_EQ(batch.runs[1].blend, 4);
}

TEST(Batching, AnUntexturedFaceOfItsOwnBlendKeepsItWithoutCarryingIt) {
  qv::DrawFace marker = screen_face(10);
  marker.semi_transparent = 1;
  marker.material.blend = 3;
  qv::DrawFace opaque_marker = screen_face(8);
  opaque_marker.material.blend = 4;
  qv::DrawFace glass = screen_face(5);
  glass.semi_transparent = 1;
  qv::DrawFace odd = screen_face(1);
  odd.semi_transparent = 1;
  odd.material.blend = 9;  // no blend mode: the carried one
  Batcher b;
  b.rules.initial_blend = 2;
  // In depth order: the marker uses its own 3, the opaque one is drawn with 0 and passes nothing
  // on, and the glass falls back to the initial 2. The odd face gets 2 as well, so it joins the
  // glass in a run of 6 vertices.
  const qv::FrameBatch batch = b.run({marker, opaque_marker, glass, odd});
  ASSERT_EQ(batch.runs.size(), 3u);
  EXPECT_EQ(batch.runs[0].blend, 3);
  EXPECT_EQ(batch.runs[1].blend, 0);
  EXPECT_EQ(batch.runs[2].blend, 2);
  EXPECT_EQ(batch.runs[2].count, 6u);
}

TEST(Batching, QuadSplitsIntoTwoTriangles) {
  qv::DrawFace quad = screen_face(1, 4);
  for (int i = 0; i < 4; ++i) quad.vertices[i].u = static_cast<float>(i);
  Batcher b;
  const qv::FrameBatch batch = b.run({quad});
  ASSERT_EQ(batch.vertices.size(), 6u);
  // The triangles share the edge between corners 1 and 2. The u of each corner holds its index, so
  // the coordinates show which corner was used.
  const int expected[6] = {0, 1, 2, 1, 3, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(batch.vertices[i].in_uv[0], static_cast<float>(expected[i]));
}

TEST(Batching, DropsScreenFacesLargerThanTheConsoleDraws) {
  Batcher b;
  EXPECT_EQ(b.run({screen_face(1, 3, 1024)}).vertices.size(), 0u);
  EXPECT_EQ(b.run({screen_face(1, 3, 1023)}).vertices.size(), 0u);  // 1023 wide but 1023 high
  // The limits are 1023 across and 511 down, each checked by itself. Corner 3 still lies at 1023
  // down, but a triangle does not use it.
  qv::DrawFace wide = screen_face(1, 3, 1023);
  wide.vertices[2].screen_y = 511;
  EXPECT_EQ(b.run({wide}).vertices.size(), 3u);
}

TEST(Batching, ClipsAtTheNearPlaneIntoAPentagon) {
  Batcher b;
  b.rules.projection = qv::Projection{160, 120, 200, 11000};
  b.rules.subpixel = 1;
  // The near plane lies at 32, so only corner 0 is cut off. Its two edges each give a new corner,
  // which makes five. On the edge to corner 1 the cut is at (32 - 10) / 90 = 0.244 of the way:
  // camera x is about -25.56 and screen x is 160 - 25.56 * 200 / 32, about 0.28.
  const float z[4] = {10, 100, 100, 100};
  const qv::FrameBatch batch = b.run({camera_face(z)});
  ASSERT_EQ(batch.vertices.size(), 9u);  // a fan of three triangles
  int on_plane = 0;
  for (const qv::GpuVertex& v : batch.vertices) {
    EXPECT_GE(v.in_camera[2], 32.0f - 1e-4f);
    if (std::abs(v.in_camera[2] - 32.0f) < 1e-4f) {
      ++on_plane;
      // Re-projected from the camera position.
      EXPECT_NEAR(v.in_screen[0], 160 + v.in_camera[0] * 200 / 32, 1e-3);
    }
    EXPECT_EQ(v.in_screen[2], 0.0f);  // corner 0 had no weight
  }
  EXPECT_GT(on_plane, 0);

  // Without a projection (no camera) the same face is only checked for size.
  b.rules.projection.reset();
  // The screen corners span just 10 by 10, so the whole quad passes the size check, with corner 0
  // still before the plane.
  EXPECT_EQ(b.run({camera_face(z)}).vertices.size(), 6u);

  // Entirely before the plane: nothing remains.
  b.rules.projection = qv::Projection{160, 120, 200, 11000};
  const float near[4] = {5, 6, 7, 8};
  EXPECT_EQ(b.run({camera_face(near)}).vertices.size(), 0u);
}

TEST(Batching, RunFlagsFollowDepthBufferBlendAndPerspective) {
  auto perspective_face = [] {
    const float z[4] = {100, 100, 100, 100};
    qv::DrawFace face = camera_face(z, 3);
    // A face from camera_face has no weights; they are set here because the depth flags are tested
    // for perspective faces.
    for (auto& v : face.vertices) v.w = 100;
    return face;
  };
  struct Case {
    bool depth_buffer;
    std::uint8_t semi, no_depth;
    std::uint8_t test, write;
  };
  // An opaque face tests and writes depth. A semi-transparent one tests but does not write, so it
  // can't hide what is drawn after it. A face that opts out, or a frame without a depth buffer,
  // does neither.
  const Case cases[] = {
      {true, 0, 0, 1, 1}, {true, 1, 0, 1, 0}, {true, 0, 1, 0, 0}, {false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Batcher b;
    b.rules.depth_buffer = c.depth_buffer;
    qv::DrawFace face = perspective_face();
    face.semi_transparent = c.semi;
    face.no_depth_test = c.no_depth;
    const qv::FrameBatch batch = b.run({face});
    ASSERT_EQ(batch.runs.size(), 1u);
    EXPECT_EQ(batch.runs[0].depth_test, c.test);
    EXPECT_EQ(batch.runs[0].depth_write, c.write);
  }
}

TEST(Batching, VertexFieldsBoundsColoursPartsAndLightSets) {
  qv::DrawFace face = screen_face(1);
  face.material = textured(128, 1);
  // The bounds are the smallest u and v, then the largest, in 256ths: 0.2 gives 51.2 and is cut to
  // 51, 0.5 gives 128, and the v of 0.25 gives 64 twice.
  const float us[3] = {0.2f, 0.5f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    face.vertices[i].u = us[i];
    face.vertices[i].v = 0.25f;
    face.vertices[i].color[0] = 1.0f;  // 128 on a textured face
    // On the same scale of 128 this would be 320, more than a byte holds, so it stops at 255.
    face.vertices[i].color[1] = 2.5f;  // clamps
    face.vertices[i].clear[2] = 0.5f;
  }
  face.reach = 2.0f;
  face.part = 3;
  face.light_set = 2;
  Batcher b;
  // The face asks for part 3 of 2 and falls back to 0. Light set 2 of 2 is still in range, so the
  // count itself is the highest valid number.
  b.rules.part_count = 2;
  b.rules.light_set_count = 2;
  const qv::FrameBatch batch = b.run({face});
  ASSERT_EQ(batch.vertices.size(), 3u);
  const qv::GpuVertex& v = batch.vertices[0];
  EXPECT_EQ(v.in_uv_bounds[0], 51);
  EXPECT_EQ(v.in_uv_bounds[1], 64);
  EXPECT_EQ(v.in_uv_bounds[2], 128);
  EXPECT_EQ(v.in_uv_bounds[3], 64);
  EXPECT_EQ(v.in_color[0], 128);
  EXPECT_EQ(v.in_color[1], 255);
  // Alpha has another scale than the colours: 1 becomes 255 here, while a colour of 1 on a
  // textured face becomes 128.
  EXPECT_EQ(v.in_color[3], 255);
  EXPECT_EQ(v.in_clear[2], 64);
  EXPECT_EQ(v.in_clear[3], 8);
  EXPECT_EQ(v.in_flags[1], 1);  // modulated texture
  EXPECT_EQ(v.in_flags[2], 1);  // dithered
  EXPECT_EQ(v.in_flags[3], 1);
  EXPECT_EQ(v.in_part[0], 0);   // beyond the frame's parts
  EXPECT_EQ(v.in_light_set[0], 2);
}
}  // namespace
