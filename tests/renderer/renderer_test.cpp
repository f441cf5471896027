// tests/renderer/renderer_test.cpp: the renderer frontend with the null and the recording backends.
#include "port/renderer/renderer.h"

#include <gtest/gtest.h>

#include "port/renderer/texture_store.h"
#include "tests/support/recording_backend.h"
#include "tests/support/tim_builder.h"

namespace {
// Drives the global renderer frontend through its life: set a target and options, start a backend,
// submit game frames, present pictures, stop. The null backend shows what works without drawing,
// and the recording backend logs the options, targets, layers, batches and pictures it receives,
// so the tests read the frontend's decisions from that log. Because the renderer and its texture
// store are shared by all tests, the fixture returns them to a 320-column target, default options
// and empty pixels before and after each one. Stopping comes first in that reset, as a running
// backend may refuse the new target.
class RendererFrontend : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    qv::renderer_stop();
    ASSERT_TRUE(qv::renderer_set_target(320, 1));
    qv::renderer_set_options(qv::PictureOptions{});
    qv::renderer_textures().pixels.clear();
  }
  // The log is shared between the backend and the test, so it can still be read after
  // renderer_stop has destroyed the backend. A start that fails is reported here, but the test
  // goes on.
  std::shared_ptr<qvtest::RenderRecording> start_recorder(qvtest::RecordingBackendSetup setup = {}) {
    auto log = std::make_shared<qvtest::RenderRecording>();
    EXPECT_TRUE(qv::renderer_start(qvtest::make_render_recorder(log, std::move(setup))));
    return log;
  }
};

// A small triangle, (0,0), (10,0), (0,10), whose texture page starts at page_x,0 and whose colour
// table lies at 0,480. Two faces with the same page_x therefore name the same page.
qv::DrawFace textured_face(std::uint16_t page_x) {
  qv::DrawFace face{};
  face.vertex_count = 3;
  face.enhanced = 1;
  face.material.textured = 1;
  face.material.source = {page_x, 0, 0, 480, 0};
  face.material.blend = 1;
  face.vertices[1].screen_x = 10;
  face.vertices[2].screen_y = 10;
  return face;
}

TEST_F(RendererFrontend, SetTargetRoundsColumnsAndRefusesOutOfRange) {
  struct Case {
    int columns, scale;
    bool ok;
    int stored;
  };
  // Columns go up to an even number, 321 to 322, and fewer than 320 are refused. The scale has to
  // lie in 1 to 16.
  const Case cases[] = {{321, 1, true, 322}, {319, 1, false, 320}, {400, 0, false, 320},
                        {400, 17, false, 320}, {640, 16, true, 640}};
  for (const Case& c : cases) {
    // Going back to 320 first lets a refused case prove that the old size was kept.
    ASSERT_TRUE(qv::renderer_set_target(320, 1));
    EXPECT_EQ(qv::renderer_set_target(c.columns, c.scale), c.ok) << c.columns << "x" << c.scale;
    EXPECT_EQ(qv::renderer_columns(), c.stored);
  }
  ASSERT_TRUE(qv::renderer_set_target(428, 2));
  // The extra columns are counted per side: (428 - 320) / 2 = 54.
  EXPECT_EQ(qv::renderer_extra_columns(), 54);

  // A backend that refuses keeps the old size.
  qvtest::RecordingBackendSetup refusing;
  refusing.refuse_targets = true;
  // start_recorder expects the start itself to succeed, so a backend that refuses targets fails
  // only the later renderer_set_target.
  auto log = start_recorder(refusing);
  EXPECT_FALSE(qv::renderer_set_target(500, 1));
  EXPECT_EQ(qv::renderer_columns(), 428);
}

TEST_F(RendererFrontend, PresentRectKeepsThePictureAspect) {
  struct Case {
    int columns, window_w, window_h;
    qv::PresentRect rect;
  };
  // The picture fills the tighter window side and is centred on the other. 320 columns are shown
  // at 4:3, 1440 wide in a height of 1080, leaving (1920 - 1440) / 2 = 240 at the left. 428
  // columns are slightly wider than 16:9, so the width limits: 1920 * 240 / 428 rounds to 1077,
  // and y is 1.
  const Case cases[] = {
      {320, 1920, 1080, {240, 0, 1440, 1080}},
      {428, 1920, 1080, {0, 1, 1920, 1077}},
      {320, 800, 1000, {0, 200, 800, 600}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(qv::renderer_set_target(c.columns, 1));
    const qv::PresentRect r = qv::renderer_present_rect(c.window_w, c.window_h);
    EXPECT_EQ(r.x, c.rect.x);
    EXPECT_EQ(r.y, c.rect.y);
    EXPECT_EQ(r.width, c.rect.width);
    EXPECT_EQ(r.height, c.rect.height);
  }
}

TEST_F(RendererFrontend, NullBackendCapturesZeroPicturesOfTheTargetSize) {
  // With no backend running the tier is 0 and a capture yields nothing, not an empty picture.
  EXPECT_EQ(qv::renderer_tier(), 0);
  EXPECT_FALSE(qv::renderer_capture());
  ASSERT_TRUE(qv::renderer_start(qv::make_null_backend()));
  EXPECT_EQ(qv::renderer_tier(), 2);
  ASSERT_TRUE(qv::renderer_set_target(400, 2));
  const std::optional<qv::Image> picture = qv::renderer_capture();
  ASSERT_TRUE(picture);
  // The captured size is the target times its scale: 400 * 2 by 240 * 2, with four bytes per
  // pixel.
  EXPECT_EQ(picture->width, 800u);
  EXPECT_EQ(picture->height, 480u);
  EXPECT_EQ(picture->pixels, std::vector<std::uint8_t>(800 * 480 * 4, 0));
  EXPECT_TRUE(qv::renderer_restore(*picture));
  qv::Image small;
  small.width = 320;
  small.height = 240;
  // A picture can be restored only at the current target size, here 800 by 480.
  EXPECT_FALSE(qv::renderer_restore(small));
  EXPECT_TRUE(qv::renderer_overlay_start());
  // A null backend pointer is refused and the running backend stays in place, so the tier is still
  // 2.
  EXPECT_FALSE(qv::renderer_start(nullptr));
  EXPECT_EQ(qv::renderer_tier(), 2);
}

TEST_F(RendererFrontend, StartHandsOverOptionsAndTarget) {
  ASSERT_TRUE(qv::renderer_set_target(360, 3));
  qv::PictureOptions options;
  options.depth_buffer = 1;
  options.fog = 2;
  qv::renderer_set_options(options);
  qvtest::RecordingBackendSetup no_fog;
  // Plays a backend that can draw everything except fog: it copies the requested options and
  // clears that one.
  no_fog.drawable = [](const qv::PictureOptions& o) {
    qv::PictureOptions reduced = o;
    reduced.fog = 0;
    return reduced;
  };
  auto log = start_recorder(no_fog);
  ASSERT_EQ(log->calls.size(), 2u);
  // Options reach the backend before the target, already reduced to what it can draw.
  EXPECT_EQ(log->calls[0], "set_options");
  EXPECT_EQ(log->options[0].fog, 0);
  EXPECT_EQ(log->options[0].depth_buffer, 1);
  EXPECT_EQ(log->targets[0], std::make_pair(360, 3));
  EXPECT_EQ(qv::renderer_options().fog, 2);  // what was asked for stays
  qv::renderer_stop();
  EXPECT_TRUE(log->destroyed);
}

TEST_F(RendererFrontend, SubmitDecodesOnlyNewlyClaimedPages) {
  // Fills the 16 colours at 0,480 that textured_face points at. It also gives the store its
  // pixels, without which no page could be decoded.
  const auto tim = qvtest::tim_file(2, std::nullopt, qvtest::tim_block(0, 480, 16, 1, 0x7C00));
  ASSERT_TRUE(qv::texture_store_upload_tim(&qv::renderer_textures(), tim.data(), tim.size()));
  auto log = start_recorder();
  // Three faces but two distinct pages, so two layers are expected, while all 9 vertices share one
  // batch.
  const std::vector<qv::DrawFace> faces = {textured_face(0), textured_face(64), textured_face(0)};
  qv::GameFrame frame;
  frame.faces = faces;
  frame.style.blend = 1;
  frame.camera = qv::CameraPose{{0, 0, 0, 0}, {0, 0, 0, 0}, {160, 120, 200, 11000}, {10, 20, 30}};
  qv::renderer_submit(frame, 1000);
  ASSERT_EQ(log->layers.size(), 2u);
  EXPECT_EQ(log->layers[0].image.width, 256u);
  ASSERT_EQ(log->batches.size(), 1u);
  EXPECT_EQ(log->batches[0].vertices.size(), 9u);
  EXPECT_EQ(log->batches[0].cue.enabled, 1);
  // The same value render_fog_slope gives for a fog distance of 11000.
  EXPECT_EQ(log->batches[0].cue.slope, -17600.0f);
  EXPECT_EQ(log->batches[0].cue.fog_b, 30.0f);

  qv::renderer_submit(frame, 2000);
  EXPECT_EQ(log->layers.size(), 2u);  // nothing decoded twice

  // Even identical bytes count as a change of video memory, so both pages are decoded again and
  // the total goes from 2 to 4.
  ASSERT_TRUE(qv::texture_store_upload_tim(&qv::renderer_textures(), tim.data(), tim.size()));
  // Without a camera the depth cue is off, though the batch still carries a projection distance of
  // 200.
  frame.camera.reset();
  qv::renderer_submit(frame, 3000);
  EXPECT_EQ(log->layers.size(), 4u);  // video memory changed: every page again
  EXPECT_EQ(log->batches[2].cue.enabled, 0);
  EXPECT_EQ(log->batches[2].cue.projection_distance, 200.0f);

  qv::renderer_present(3000, {}, 640, 480, nullptr);
  ASSERT_EQ(log->pictures.size(), 1u);
  EXPECT_EQ(log->pictures[0].width, 640);
  EXPECT_TRUE(log->pictures[0].snap);
}

TEST_F(RendererFrontend, UndecodablePagesAreReportedAndSkipped) {
  auto log = start_recorder();
  // The fixture has emptied the store and this test uploads nothing, so page 192,0 has no pixels
  // to decode.
  const std::vector<qv::DrawFace> faces = {textured_face(192)};
  qv::GameFrame frame;
  frame.faces = faces;
  testing::internal::CaptureStderr();
  qv::renderer_submit(frame, 0);
  // Comparing the whole output also proves that the message is printed once.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[renderer] cannot decode texture page 192,0\n");
  EXPECT_TRUE(log->layers.empty());
  EXPECT_EQ(log->batches.at(0).vertices.size(), 3u);  // the frame is still drawn
}
TEST_F(RendererFrontend, LightsLightSetsAndWorldPointsFollowTheOptions) {
  auto log = start_recorder();
  std::vector<qv::DrawFace> faces = {textured_face(0)};
  // Untextured, because the store is empty here and a textured face would print the decoding
  // error.
  faces[0].material.textured = 0;
  faces[0].light_set = 1;
  // The farther light, at z 500, is given first, so the nearest-first check below cannot pass by
  // input order.
  const qv::GameLight lights[2] = {{0, 0, 500, 100, 1, 1, 1, 0, 1}, {0, 0, 50, 100, 1, 0, 0, 0, 2}};
  const qv::LightSet sets[1] = {{}};
  qv::GameFrame frame;
  frame.faces = faces;
  frame.lights = lights;
  frame.light_sets = sets;
  frame.camera = qv::CameraPose{{0, 0, 0, 0}, {0, 0, 0, 0}, {160, 120, 200, 11000}, {}};

  qv::renderer_submit(frame, 0);
  qv::renderer_present(0, {}, 320, 240, nullptr);
  EXPECT_TRUE(log->pictures.back().lights.empty());
  EXPECT_TRUE(log->pictures.back().light_sets.empty());
  EXPECT_EQ(log->batches.back().vertices[0].in_light_set[0], 0);  // no per-pixel lighting

  qv::PictureOptions options;
  options.dynamic_lights = 1;
  options.pixel_lighting = 1;
  options.light_strength = 2;
  qv::renderer_set_options(options);
  // The frame is submitted again because the set number is written into the vertices at submit,
  // and the earlier batch was built with the option off.
  qv::renderer_submit(frame, 0);
  qv::renderer_present(0, {}, 320, 240, nullptr);
  ASSERT_EQ(log->pictures.back().lights.size(), 2u);
  EXPECT_EQ(log->pictures.back().lights[0].position[2], 50.0f);  // nearest first
  EXPECT_EQ(log->pictures.back().lights[0].r, 2.0f);
  EXPECT_EQ(log->pictures.back().light_sets.size(), 1u);
  EXPECT_EQ(log->batches.back().vertices[0].in_light_set[0], 1);

  qv::renderer_begin_picture(0, {});
  const auto ahead = qv::renderer_world_to_picture({100, 0, 1000});
  ASSERT_TRUE(ahead);
  // 160 + 200 * 100 / 1000 = 180.
  EXPECT_NEAR((*ahead)[0], 180.0, 1e-4);
  EXPECT_NEAR((*ahead)[1], 120.0, 1e-4);
  EXPECT_FALSE(qv::renderer_world_to_picture({0, 0, -10}));  // behind the camera
}
}  // namespace
