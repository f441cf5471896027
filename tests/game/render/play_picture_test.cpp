// tests/game/render/play_picture_test.cpp: dialogue page names and the picture shown until a fresh press.
#include "src/game/render/play_picture.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/render/display.h"
#include "src/game/render/render.h"
#include "src/lib/memory_arena.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tim_builder.h"

namespace {
class PlayPictures : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    qv::host.clock_start = fake.now();
    recorder_slot.emplace();
    render_reset_module_state();
    play_picture_reset_module_state();
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
    display_initialize();
    const std::vector<std::uint8_t> tim = qvtest::tim_file(2, std::nullopt, qvtest::tim_block(640, 0, 4, 2, 0x7FFF));
    const std::string bytes(tim.begin(), tim.end());
    for (const char* name : {"QV/TALK/C07/T12073.TIM", "QV/TALK/C42/T00420.TIM"}) {
      qvtest::write_file(dir / name, bytes);
    }
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
  }
  void TearDown() override {
    unsetenv("QV_TEST_INPUT");
    memory_destroy_arena(&memory_arena);
    recorder_slot.reset();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  static void script(const char* input) {
    setenv("QV_TEST_INPUT", input, 1);
    qv::pad_word_reset_switches();
  }
  // The brightness of a presented picture, 0 to 127.
  float brightness(std::size_t frame) const {
    return recorder_slot->frames().at(frame).faces.at(0).vertices[0].color[0] * 128.0f;
  }

  qvtest::TempDir dir;
  qvtest::FakeClock fake;
  std::optional<qvtest::FrameRecorder> recorder_slot;
};

TEST_F(PlayPictures, DialoguePagesAreNamedFromFloorStageCharacterAndPage) {
  struct Case {
    int floor, stage, character, page;
    const char* name;
  };
  const Case cases[] = {{1, 2, 7, 3, "TALK/C07/T12073.TIM"},
                        {0, 0, 42, 0, "TALK/C42/T00420.TIM"},
                        {12, 0, 5, 0, "TALK/C42/T00420.TIM"},  // no page for a floor of two digits
                        {255, 0, 5, 0, "TALK/C42/T00420.TIM"}};
  for (const Case& c : cases) {
    script("1:back:1");  // read 0 arms the picture, read 1 ends it
    talk_show_dialogue_page(c.floor, c.stage, static_cast<QvCharacterId>(c.character), c.page);
    EXPECT_STREQ(talk_image_path_template, c.name);
  }
}

TEST_F(PlayPictures, AButtonHeldAsThePictureComesUpDoesNotEndIt) {
  // Confirm is down for the first five reads; read 5 finds every button up and arms the picture;
  // the press at read 8 ends it.
  script("0:confirm:5,8:back:1");
  screen_show_image_until_input("TALK/C07/T12073.TIM");
  const auto& frames = recorder_slot->frames();
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_FLOAT_EQ(brightness(0), 33.0f);
  EXPECT_FLOAT_EQ(brightness(8), 41.0f);
  EXPECT_EQ(qv::host_input_context(), qv::InputContext::Opening);
}

TEST_F(PlayPictures, ComparingWithoutTheOtherLanguageWarnsOnceAndNeverEndsThePicture) {
  // Compare is held (with back pressed too for a while), let go, held again, let go; only then
  // does a press of back end the picture.
  const std::uint32_t compare = qv::action_bit(qv::Action::CompareLanguage);
  const std::uint32_t back = qv::action_bit(qv::Action::Back);
  fake.on_sleep([compare, back](int sleeps) {
    std::uint32_t force = 0;
    if (sleeps < 30) force = sleeps >= 10 && sleeps < 20 ? compare | back : compare;
    else if (sleeps >= 45 && sleeps < 60) force = compare;
    else if (sleeps >= 90 && sleeps < 100) force = back;
    qv::host_set_action_overrides({force, 0});
  });
  qv::host_set_action_overrides({compare, 0});
  testing::internal::CaptureStdout();
  screen_show_image_until_input("TALK/C07/T12073.TIM");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(fake.sleeps(), 90);
  const std::string line = "The other language is unavailable for this page.";
  ASSERT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
}

TEST_F(PlayPictures, AMissingPictureShowsNothing) {
  script("0:back:1");
  screen_show_image_until_input("TALK/C01/T00010.TIM");
  EXPECT_TRUE(recorder_slot->frames().empty());
}
}  // namespace
