// Tests of the binding table, held actions and their edges.
#include "port/platform/input/input_bindings.h"

#include <cmath>
#include <limits>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/host.h"
#include "tests/support/host_state.h"

namespace {
using qv::Action;
using qv::InputDevice;

constexpr qv::Control key(std::uint32_t code) { return {InputDevice::Keyboard, code}; }
constexpr qv::Control pad(std::uint32_t code) { return {InputDevice::Gamepad, code}; }

TEST(InputBindings, RebindingReplacesTheActionWithoutGrowing) {
  qv::InputState state{};
  ASSERT_TRUE(qv::input_bind(&state, key(SDLK_W), Action::Forward));
  // The key is kept down across the rebinding, so the test also covers an action that changes
  // under a held key.
  qv::input_button(&state, key(SDLK_W), true);
  ASSERT_TRUE(qv::input_bind(&state, key(SDLK_W), Action::Attack));
  EXPECT_EQ(state.count, 1u);
  // The held key now holds its new action.
  EXPECT_EQ(state.held, qv::action_bit(Action::Attack));
  // input_bind refuses 21 as an action. SDLK_Q is not bound yet, so a wrongly stored entry would
  // raise the count to 2.
  EXPECT_FALSE(qv::input_bind(&state, key(SDLK_Q), static_cast<Action>(21)));
  EXPECT_EQ(state.count, 1u);
}

TEST(InputBindings, TableHoldsNinetySixControls) {
  qv::InputState state{};
  for (std::uint32_t code = 0; code < qv::MAX_BINDINGS; ++code) {
    // Codes 1000 to 1095 are all different, so each takes a new entry. They share one action,
    // which shows that the limit counts controls and not actions.
    ASSERT_TRUE(qv::input_bind(&state, key(1000 + code), Action::Run));
  }
  EXPECT_FALSE(qv::input_bind(&state, key(5000), Action::Run));
  EXPECT_EQ(state.count, 96u);
  // A bound control can still be rebound when the table is full.
  EXPECT_TRUE(qv::input_bind(&state, key(1000), Action::Magic));
}

TEST(InputBindings, EdgesAccumulateBetweenTakes) {
  qv::InputState state{};
  qv::input_bind(&state, key(SDLK_W), Action::Forward);
  qv::input_bind(&state, key(SDLK_UP), Action::Forward);
  // Starts the test from an empty frame, so the edges checked below come only from the button
  // calls that follow.
  qv::input_take(&state);

  qv::input_button(&state, key(SDLK_W), true);
  // The key goes down and up between two takes. The frame must report both edges although nothing
  // is held any more, or a quick tap would be lost.
  qv::input_button(&state, key(SDLK_W), false);
  qv::InputFrame frame = qv::input_take(&state);
  EXPECT_TRUE(qv::input_pressed(&frame, Action::Forward));
  EXPECT_EQ(frame.released, qv::action_bit(Action::Forward));
  EXPECT_EQ(frame.held, 0u);

  // Two keys on one action: no release until both are up.
  qv::input_button(&state, key(SDLK_W), true);
  qv::input_button(&state, key(SDLK_UP), true);
  // SDLK_UP still holds Forward, so letting go of SDLK_W changes neither the held action nor the
  // edges.
  qv::input_button(&state, key(SDLK_W), false);
  frame = qv::input_take(&state);
  EXPECT_EQ(frame.held, qv::action_bit(Action::Forward));
  EXPECT_EQ(frame.released, 0u);
  qv::input_button(&state, key(SDLK_UP), false);
  EXPECT_EQ(qv::input_take(&state).released, qv::action_bit(Action::Forward));
}

TEST(InputBindings, ClearDropsEdgesAndDisconnectReleases) {
  qv::InputState state{};
  qv::input_bind(&state, key(SDLK_W), Action::Forward);
  qv::input_bind(&state, pad(SDL_GAMEPAD_BUTTON_WEST), Action::Attack);
  qv::input_button(&state, key(SDLK_W), true);
  // Clearing forgets the held key as well as its press, and does so without reporting a release.
  qv::input_clear(&state);
  qv::InputFrame frame = qv::input_take(&state);
  // The three masks joined with OR are 0 only when each of them is 0.
  EXPECT_EQ(frame.held | frame.pressed | frame.released, 0u);

  qv::input_button(&state, key(SDLK_W), true);
  qv::input_button(&state, pad(SDL_GAMEPAD_BUTTON_WEST), true);
  // Takes the two press edges away, so the next frame shows what the disconnect alone did.
  qv::input_take(&state);
  // Only gamepad controls are let go. Attack gets a release edge as if its button had come up,
  // while Forward stays held by the keyboard.
  qv::input_disconnect(&state, InputDevice::Gamepad);
  frame = qv::input_take(&state);
  EXPECT_EQ(frame.released, qv::action_bit(Action::Attack));
  EXPECT_EQ(frame.held, qv::action_bit(Action::Forward));
}

TEST(InputBindings, MotionIsClampedAndNonFiniteDropped) {
  qv::InputState state{};
  qv::input_motion(&state, 2'000'000, -3);
  // One bad coordinate drops the whole motion. If the valid 5 were added, motion[1] would be 2
  // instead of -3.
  qv::input_motion(&state, std::nan(""), 5);
  qv::input_motion(&state, 1, std::numeric_limits<double>::infinity());
  EXPECT_EQ(state.motion[0], 1'000'000);
  EXPECT_EQ(state.motion[1], -3);
  // Taking a frame hands over the motion gathered so far and sets it back to 0, so motion is
  // counted once.
  EXPECT_EQ(qv::input_take(&state).motion[1], -3);
  EXPECT_EQ(state.motion[1], 0);
}

TEST(InputBindings, DefaultsAndPadLayoutSwap) {
  qvtest::reset_host_state();
  qv::input_set_default_bindings();
  EXPECT_EQ(qv::host.input.count, 47u);
  struct Case {
    qv::Control control;
    Action action;
  };
  const Case cases[] = {
      {key(SDLK_W), Action::Forward},
      {key(SDLK_AC_BACK), Action::PauseOrBack},
      {key(SDLK_F4), Action::QuickLoad},
      {pad(SDL_GAMEPAD_BUTTON_EAST), Action::Back},
      {pad(102), Action::Forward},
      {pad(111), Action::LookDown},
      {{InputDevice::Mouse, 3}, Action::Magic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.control.code);
    // Without this the actions of earlier cases would stay held, and the exact comparison below
    // would fail.
    qv::input_clear(&qv::host.input);
    qv::input_button(&qv::host.input, c.control, true);
    EXPECT_EQ(qv::host.input.held, qv::action_bit(c.action));
  }

  qv::input_clear(&qv::host.input);
  // The layout changes the actions of controls that are already bound, so the count stays at 47.
  // East, which was Back in the cases above, now gives Interact.
  qv::host_set_pad_layout(qv::PadLayout::Japanese);
  EXPECT_EQ(qv::host.input.count, 47u);
  qv::input_button(&qv::host.input, pad(SDL_GAMEPAD_BUTTON_EAST), true);
  EXPECT_EQ(qv::host.input.held, qv::action_bit(Action::Interact));
  // East is let go first so that held contains only the action of the North button.
  qv::input_button(&qv::host.input, pad(SDL_GAMEPAD_BUTTON_EAST), false);
  qv::input_button(&qv::host.input, pad(SDL_GAMEPAD_BUTTON_NORTH), true);
  EXPECT_EQ(qv::host.input.held, qv::action_bit(Action::Attack));
}
}  // namespace
