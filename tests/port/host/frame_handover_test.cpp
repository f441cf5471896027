// Tests of the frame hand-over: what the renderer receives for each presented frame.
#include "port/platform/host/frame_handover.h"

#include <memory>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/recording_backend.h"

namespace {
// Gives each test a freshly reset host, a fake clock and a started renderer whose backend writes
// to log. A test acts as the game does: host_begin_frame, some calls that fill the frame, then
// present, after which recorder holds what was handed over.
class FrameHandover : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    // Game time counts from clock_start, so taking it from the fake clock makes the first frame's
    // time zero until a test advances the clock.
    qv::host.clock_start = fake.now();
    ASSERT_TRUE(qv::renderer_start(qvtest::make_render_recorder(log)));
  }
  // Undoes SetUp in reverse: the renderer stops before the host state it works with is reset and
  // before SDL is shut down.
  void TearDown() override {
    qv::renderer_stop();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  // Sets a frame camera in which only the pitch can differ. The pitch change between two frames is
  // what limits the look that a frame reports.
  static void camera(std::int16_t pitch) {
    SVECTOR rotation{};
    rotation.vx = pitch;
    qv::host_frame_camera(VECTOR{}, rotation, qv::Projection{160, 120, 200, 0}, qv::LightColor{});
  }
  static void present() { qv::host_present_frame(qv::FrameStyle{}); }

  // The members are built before SetUp runs and destroyed after TearDown, so the clock and the log
  // outlive the renderer that is started and stopped between them.
  qvtest::FakeClock fake;
  std::shared_ptr<qvtest::RenderRecording> log = std::make_shared<qvtest::RenderRecording>();
  qvtest::FrameRecorder recorder;
};

TEST_F(FrameHandover, FacesCarryThePartTagCurrentWhenEnqueued) {
  qv::host_begin_frame();
  qv::DrawFace face{};
  face.vertex_count = 3;
  // A tag set by the caller has no effect: the face takes render_entity_tag as it stands at the
  // call, here still 0, and host_enqueue_face returns the tag it used.
  face.tag = 999;
  EXPECT_EQ(qv::host_enqueue_face(face), 0);
  qv::render_entity_tag = 7;
  EXPECT_EQ(qv::host_enqueue_face(face), 7);
  qv::render_entity_tag = 9;
  qv::host_enqueue_face(face);
  present();
  ASSERT_EQ(recorder.frames().size(), 1u);
  const auto& faces = recorder.frames()[0].faces;
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].tag, 0);
  EXPECT_EQ(faces[1].tag, 7);
  EXPECT_EQ(faces[2].tag, 9);
  EXPECT_EQ(qv::host_frames_presented(), 1u);

  qv::host_begin_frame();  // a new frame starts empty, with tag 0
  EXPECT_EQ(qv::render_entity_tag, 0);
  present();
  EXPECT_TRUE(recorder.frames()[1].faces.empty());
}

TEST_F(FrameHandover, ThirtyThirdLightIsDroppedAndTheNextFrameStartsAgain) {
  qv::host_begin_frame();
  // A frame keeps 32 lights. Ids 1 to 32 fill it and id 33 is dropped, so the last kept light, at
  // index 31, has id 32.
  for (std::uint32_t id = 1; id <= 33; ++id) qv::host_add_light(1, 2, 3, 4, 5, 6, 7, 8, id);
  present();
  qv::host_begin_frame();
  // Id 100 was not used in the first frame, so finding it at index 0 shows that the list was
  // emptied and not merely overwritten at its end.
  qv::host_add_light(0, 0, 0, 0, 0, 0, 0, 0, 100);
  present();
  ASSERT_EQ(recorder.frames().size(), 2u);
  const auto& lights = recorder.frames()[0].lights;
  ASSERT_EQ(lights.size(), 32u);
  EXPECT_EQ(lights[31].id, 32u);
  EXPECT_EQ(lights[0].flicker, 8.0f);
  ASSERT_EQ(recorder.frames()[1].lights.size(), 1u);
  EXPECT_EQ(recorder.frames()[1].lights[0].id, 100u);
}

TEST_F(FrameHandover, LightSetsAreNumberedFromOneUpTo4096) {
  qv::host_begin_frame();
  // Each matrix gets its own value in its own cell, so a mix-up of light, color and view on the
  // way to the renderer would show.
  MATRIX light{}, view{};
  light.m[0][0] = 11;
  view.m[2][2] = 33;
  qv::LightingEnvironment environment{};
  environment.color.m[1][1] = 22;
  environment.back_g = 44;
  EXPECT_EQ(qv::host_light_set(light, environment, view), 1);
  // The first call returned 1, so these 4095 calls fill the table to 4096. ASSERT stops at the
  // first wrong number instead of reporting thousands.
  for (int i = 2; i <= 4096; ++i) ASSERT_EQ(qv::host_light_set(light, environment, view), i);
  // Numbers start at 1, which leaves 0 free to mean that the table is full and no set was stored.
  EXPECT_EQ(qv::host_light_set(light, environment, view), 0);
  present();
  const auto& sets = recorder.frames()[0].light_sets;
  ASSERT_EQ(sets.size(), 4096u);
  EXPECT_EQ(sets[0].light.m[0][0], 11);
  EXPECT_EQ(sets[0].color.m[1][1], 22);
  EXPECT_EQ(sets[0].back[1], 44);
  EXPECT_EQ(sets[0].view.m[2][2], 33);
  qv::host_begin_frame();
  EXPECT_EQ(qv::host_light_set(light, environment, view), 1);
}

TEST_F(FrameHandover, MenuFramesHaveNoCameraPartsOrLook) {
  qv::host.context = qv::InputContext::Gameplay;
  qv::host_begin_frame();
  camera(0);
  MATRIX placement{};
  const SVECTOR vertices[2] = {};
  qv::render_entity_tag = 3;
  qv::host_carry_model(placement, vertices);
  present();
  qv::host_begin_frame();
  camera(10);
  // look_taken holds yaw first and pitch second, while the recorded look has yaw in vy and pitch
  // in vx.
  qv::host.look_taken[0] = 5;   // yaw
  qv::host.look_taken[1] = 30;  // pitch beyond what the camera turned
  present();
  ASSERT_EQ(recorder.frames().size(), 2u);
  EXPECT_TRUE(recorder.frames()[0].camera.has_value());
  EXPECT_EQ(recorder.frames()[1].look.vy, 5);
  // The camera pitch went from 0 in the first frame to 10 in this one, so only 10 of the 30 taken
  // are reported.
  EXPECT_EQ(recorder.frames()[1].look.vx, 10);
  EXPECT_TRUE(qv::frontend_output.world_frame);
  // Presenting uses up the look taken, so it is not counted again in the next frame.
  EXPECT_EQ(qv::host.look_taken[0], 0);

  qv::host.context = qv::InputContext::Menu;
  qv::host_begin_frame();
  // A look and a carried model are supplied here on purpose: the menu context must discard both,
  // or the checks below would pass on an empty frame.
  qv::host.look_taken[0] = 5;
  qv::host_carry_model(placement, vertices);
  present();
  const qvtest::RecordedFrame& menu = recorder.frames()[2];
  EXPECT_FALSE(menu.camera.has_value());
  EXPECT_EQ(menu.parts, 0u);
  EXPECT_EQ(menu.look.vx, 0);
  EXPECT_EQ(menu.look.vy, 0);
  EXPECT_FALSE(qv::frontend_output.world_frame);
}

TEST_F(FrameHandover, InBetweenPicturesFollowTheContext) {
  qv::host.context = qv::InputContext::Gameplay;
  qv::PictureOptions options{};
  options.smoothing = 1;
  qv::host_set_picture_options(options);
  ASSERT_FALSE(log->options.empty());
  EXPECT_EQ(log->options.back().smoothing, 1);
  // The number of sends so far is the base for the checks below, which test when options are sent
  // as well as their values.
  const std::size_t sent = log->options.size();

  qv::host_begin_frame();
  present();
  EXPECT_EQ(log->options.size(), sent);  // nothing changed, nothing sent

  qv::host.context = qv::InputContext::Menu;
  qv::host_begin_frame();
  present();
  // The chosen options still ask for smoothing 1. The menu context alone turns it off in what the
  // backend receives.
  EXPECT_EQ(log->options.back().smoothing, 0);
  EXPECT_FALSE(qv::frontend_output.drawing_between);

  qv::host.context = qv::InputContext::Scripted;
  qv::host_begin_frame();
  present();
  EXPECT_EQ(log->options.back().smoothing, 1);
  // Exactly two sends were added: smoothing off on entering the menu, and on again for the
  // scripted context.
  EXPECT_EQ(log->options.size(), sent + 2);

  // Headless runs never draw between updates.
  qv::options.headless = true;
  qv::host_set_picture_options(options);
  EXPECT_EQ(log->options.back().smoothing, 0);
}

TEST_F(FrameHandover, SubmissionCarriesTheGameClockAndPresents) {
  fake.advance(250'000'000);
  qv::host_begin_frame();
  qv::host_menu_preview_item(4, 12);
  present();
  // clock_start came from the same fake clock, so the frame's time equals the 250'000'000 it was
  // advanced by.
  EXPECT_EQ(recorder.frames()[0].time, 250'000'000u);
  EXPECT_EQ(static_cast<int>(log->pictures.size()), 1);
  EXPECT_EQ(qv::host_menu_preview().kind, 4);
  qv::host_begin_frame();
  EXPECT_EQ(qv::host_menu_preview().kind, 4);  // the last presented frame's preview
  present();
  // The second frame named no preview item, so once it is presented the kind falls back to -1.
  EXPECT_EQ(qv::host_menu_preview().kind, -1);
}
}  // namespace
