// Tests of the pad word per input context, overrides, scripted input and quick requests.
#include "port/platform/input/pad_word.h"

#include <cstdlib>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/ext/extensions.h"
#include "port/platform/host/event_pump.h"
#include "tests/support/host_state.h"

namespace {
using qv::Action;
using qv::action_bit;
using qv::InputContext;

constexpr qv::Control key(std::uint32_t code) { return {qv::InputDevice::Keyboard, code}; }

// Gives each test a focused host with the default bindings. Keys go straight into the input state
// through press(), and host_read_buttons then turns the held actions into the pad word of the
// current context.
class PadWord : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    // The bindings are set after the reset, since they live in the host state that it resets.
    qv::input_set_default_bindings();
    qv::host.focused = true;
  }
  void TearDown() override {
    // The switches are environment variables, which would otherwise stay set for the tests that
    // follow.
    for (const char* name : {"QV_TEST_INPUT", "QV_TEST_QUICK", "QV_TEST_TITLE_LOAD"}) {
      unsetenv(name);
    }
    qvtest::reset_host_state();
    SDL_Quit();
  }
  static void press(std::uint32_t code, bool down) {
    qv::input_button(&qv::host.input, key(code), down);
  }
};

TEST_F(PadWord, KeysGiveTheConsoleBitsOfTheirContext) {
  struct Case {
    SDL_Keycode key;
    InputContext context;
    std::uint16_t word;
  };
  // The same key can give different bits by context: Tab is 0x0100 in gameplay but 0x0040 in a
  // menu. Left Shift is expected to give no pad bit at all.
  const Case cases[] = {
      {SDLK_TAB, InputContext::Gameplay, 0x0100},      {SDLK_TAB, InputContext::Menu, 0x0040},
      {SDLK_ESCAPE, InputContext::Gameplay, 0x0800},   {SDLK_ESCAPE, InputContext::Menu, 0x0040},
      {SDLK_W, InputContext::Gameplay, 0x1000},        {SDLK_LEFT, InputContext::Opening, 0x8000},
      {SDLK_F, InputContext::Scripted, 0x0020},        {SDLK_RETURN, InputContext::Menu, 0x0020},
      {SDLK_PAGEDOWN, InputContext::Gameplay, 0x0002}, {SDLK_LSHIFT, InputContext::Gameplay, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " context " << int(c.context));
    qv::host.context = c.context;
    press(c.key, true);
    EXPECT_EQ(qv::host_read_buttons(), c.word);
    // Lets the key go so that its bit does not mix into the next case.
    press(c.key, false);
  }
  press(SDLK_W, true);
  press(SDLK_S, true);
  // Opposite directions do not cancel each other: 0x1000 and 0x4000 together make 0x5000.
  EXPECT_EQ(qv::host_read_buttons(), 0x5000);  // both directions at once
}

TEST_F(PadWord, ForceBlockAndOneShotPresses) {
  qv::host.context = InputContext::Gameplay;
  press(SDLK_SPACE, true);
  // The first field forces actions and the second blocks them, whatever the keys say. Space is
  // held for Attack, so both effects show in one read.
  qv::host_set_action_overrides({action_bit(Action::Forward), action_bit(Action::Attack)});
  EXPECT_EQ(qv::host_read_buttons(), 0x1000);  // attack blocked, forward forced
  EXPECT_FALSE(qv::host_action_held(Action::Attack));
  EXPECT_TRUE(qv::host_action_held(Action::Forward));
  EXPECT_EQ(qv::host_actions_held(), action_bit(Action::Attack));  // without the overrides

  // A forced quick load counts as newly pressed only at the first read after it was forced.
  qv::host_set_action_overrides({action_bit(Action::QuickLoad), 0});
  qv::host_read_buttons();
  // The request is made by host_read_buttons, when it sees the action newly pressed, and is handed
  // out here. The override stays in force for the second read but makes no second request.
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::Load);
  qv::host_read_buttons();
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::None);

  qv::host_set_action_overrides({});
  // Space would otherwise bring the attack bit back now that the block is gone.
  press(SDLK_SPACE, false);
  // A one-shot press lasts for a single read: the first word has 0x0080 and the second is 0.
  qv::host_press_actions(action_bit(Action::Magic));
  EXPECT_EQ(qv::host_read_buttons(), 0x0080);
  EXPECT_EQ(qv::host_read_buttons(), 0);
}

TEST_F(PadWord, QuickRequestsComeFromGameplayPresses) {
  qv::host.context = InputContext::Gameplay;
  qv::host_press_actions(action_bit(Action::QuickLoad));
  qv::host_read_buttons();
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::Load);
  // Taking a request clears it, so one press cannot load twice.
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::None);

  press(SDLK_F2, true);
  press(SDLK_F4, true);
  qv::host_read_buttons();
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::Load);  // load wins

  // In a menu a quick save is not a request.
  qv::host.context = InputContext::Menu;
  qv::host_press_actions(action_bit(Action::QuickSave));
  qv::host_read_buttons();
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::None);
}

TEST_F(PadWord, ScriptedTestInputHoldsActionsByReadNumber) {
  // An entry gives the first read, the action and the number of reads: 0:up:30 covers reads 0 to
  // 29, and 40:confirm:2 covers 40 and 41. The jump and bad entries must change nothing and must
  // not stop the entries after them. Read 50 lies beyond the 45 made here.
  setenv("QV_TEST_INPUT", "0:up:30,40:confirm:2,5:jump:3,bad,50:map", 1);
  qv::host.context = InputContext::Gameplay;
  std::uint16_t words[45];
  for (std::uint16_t& word : words) word = qv::host_read_buttons();
  for (int i = 0; i < 45; ++i) {
    const std::uint16_t expected = i < 30 ? 0x1000 : (i == 40 || i == 41) ? 0x0020 : 0;
    EXPECT_EQ(words[i], expected) << "read " << i;
  }
}

TEST_F(PadWord, QuickTestSwitchAnswersTheNumberedCall) {
  // The number counts calls of host_take_quick_request from 1. The third call answers Save once,
  // with no key pressed and no pad read in between.
  setenv("QV_TEST_QUICK", "save@3", 1);
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::None);
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::None);
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::Save);
  EXPECT_EQ(qv::host_take_quick_request(), qv::QuickRequest::None);
}

TEST_F(PadWord, OpeningQuickLoadWithoutAQuickSave) {
  qv::host.context = InputContext::Opening;
  press(SDLK_F4, true);
  // In the opening, the read turns F4 into title_quick_load, which host_opening_quick_load then
  // uses up whether or not it can load.
  qv::host_read_buttons();
  ASSERT_TRUE(qv::host.title_quick_load);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::host_opening_quick_load());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[quicksave] No quick save to load\n");
  EXPECT_FALSE(qv::host.title_quick_load);

  // In classic mode the request is dropped without a word.
  qv::classic_mode = true;
  setenv("QV_TEST_TITLE_LOAD", "1", 1);
  // Comes after setenv, so that the switches start again with the new value in place.
  qv::pad_word_reset_switches();
  // The first call cleared the flag, so it is set by hand here to give classic mode a request to
  // drop.
  qv::host.title_quick_load = true;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(qv::host_opening_quick_load());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(qv::host.title_quick_load);
}

TEST_F(PadWord, ContextChangesFreeAndRestoreTheMouse) {
  // The fixture starts only SDL's event part, but capturing the mouse needs a window and therefore
  // the video part.
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO));
  qv::host.window = SDL_CreateWindow("pad", 320, 240, 0);
  ASSERT_NE(qv::host.window, nullptr);
  qv::host.context = InputContext::Gameplay;
  ASSERT_TRUE(qv::host_set_relative_mouse(true));
  // Asking for the relative mouse only records the wish. The capture itself is checked after a
  // poll.
  qv::host_poll();
  ASSERT_TRUE(qv::host.mouse_captured);

  // host_set_input_context returns the context it replaces, so a caller can put it back later.
  EXPECT_EQ(qv::host_set_input_context(InputContext::Menu), InputContext::Gameplay);
  EXPECT_FALSE(qv::host_relative_mouse());
  EXPECT_EQ(qv::host_set_input_context(InputContext::Gameplay), InputContext::Menu);
  // The menu freed a captured mouse, so going back to gameplay asks for the capture again without
  // a call from the test.
  EXPECT_TRUE(qv::host_relative_mouse());

  // A mouse that was free when the menu opened stays free.
  qv::host_set_relative_mouse(false);
  qv::host_poll();
  qv::host_set_input_context(InputContext::Menu);
  qv::host_set_input_context(InputContext::Gameplay);
  EXPECT_FALSE(qv::host_relative_mouse());
  // The window goes before TearDown shuts SDL down, and the pointer is cleared so that the host
  // state does not keep a destroyed window.
  SDL_DestroyWindow(qv::host.window);
  qv::host.window = nullptr;
}
}  // namespace
