// Tests of the event pump: keys, mouse and gamepad events to held actions, focus and the pause.
#include "port/platform/host/event_pump.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/renderer/renderer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_state.h"
#include "tests/support/recording_backend.h"

namespace {
using qv::Action;
using qv::action_bit;

// The helpers only put events on SDL's queue; nothing happens until host_poll or host_read_buttons
// takes them off. A test therefore decides which events share one pump by where it polls.
class EventPump : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
    qv::input_set_default_bindings();
    qv::host.window = SDL_CreateWindow("pump", 320, 240, 0);
    ASSERT_NE(qv::host.window, nullptr);
    // Set by hand so that the tests do not depend on whether the window system gives the new
    // window the focus.
    qv::host.focused = true;
    qv::host.context = qv::InputContext::Gameplay;
    qv::host_poll();  // drains the window's own events
    // Comes after the drain, so that nothing those first events left in the input reaches the
    // test.
    qv::input_clear(&qv::host.input);
  }
  void TearDown() override {
    // The gamepad is closed before its virtual device is detached, and both go before SDL shuts
    // down. A test that unplugs the device itself sets m_pad to 0, which skips the second detach.
    if (qv::host.gamepad != nullptr) SDL_CloseGamepad(qv::host.gamepad);
    if (m_pad != 0) SDL_DetachVirtualJoystick(m_pad);
    SDL_DestroyWindow(qv::host.window);
    qvtest::reset_host_state();
    SDL_Quit();
  }

  // A failed ASSERT here returns from this helper alone; the test that called it goes on, marked
  // as failed.
  static void push(SDL_Event event) { ASSERT_TRUE(SDL_PushEvent(&event)); }
  // scancode is the key's place on the keyboard, layout_key what the active layout calls it. Tests
  // pass different ones to show which of the two decides.
  static void key(SDL_Scancode scancode, SDL_Keycode layout_key, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.scancode = scancode;
    event.key.key = layout_key;
    event.key.down = down;
    event.key.repeat = repeat;
    push(event);
  }
  void pad_button(SDL_GamepadButton button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    // Names the device the event comes from, so attach_gamepad has to run first for m_pad to be
    // set.
    event.gbutton.which = m_pad;
    event.gbutton.button = std::uint8_t(button);
    event.gbutton.down = down;
    push(event);
  }
  static void mouse_button(std::uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.button = button;
    event.button.down = down;
    push(event);
  }
  // Returns 0 when the device cannot be made. Six axes reach up to the right trigger, axis 5, and
  // fifteen buttons up to the direction pad, whose last button is number 14.
  static SDL_JoystickID plug_in_gamepad() {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    return SDL_AttachVirtualJoystick(&desc);
  }
  void attach_gamepad() {
    m_pad = plug_in_gamepad();
    ASSERT_NE(m_pad, 0u);
    // Opens the device before the pump sees it. The poll below then handles the event SDL queued
    // for the new device, so it does not mix with a test's own.
    qv::host.gamepad = SDL_OpenGamepad(m_pad);
    ASSERT_NE(qv::host.gamepad, nullptr);
    qv::host_poll();
  }
  void axis(std::uint8_t which_axis, std::int16_t value) {
    SDL_Event event{};
    event.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    event.gaxis.which = m_pad;
    event.gaxis.axis = which_axis;
    event.gaxis.value = value;
    push(event);
  }
  // One bit for each action, so tests compare against action_bit values joined with |.
  static std::uint32_t held() { return qv::host.input.held; }

  SDL_JoystickID m_pad = 0;
};

TEST_F(EventPump, LettersActByTheirPlaceOnAUsKeyboard) {
  // The key at the US "W" place moves forward whatever the layout calls it.
  key(SDL_SCANCODE_W, SDLK_Z, true);
  qv::host_poll();
  EXPECT_EQ(held(), action_bit(Action::Forward));
  key(SDL_SCANCODE_W, SDLK_Z, true);  // a second press without a release changes nothing
  key(SDL_SCANCODE_W, SDLK_Z, false);
  qv::host_poll();
  EXPECT_EQ(held(), 0u);
  // key_codes keeps, for each key that is down, the code its press was bound as. Zero means the
  // key is up.
  EXPECT_EQ(qv::host.key_codes[SDL_SCANCODE_W], 0u);
}

TEST_F(EventPump, ReleaseWaitsForEveryKeyHoldingTheSameCode) {
  key(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  qv::host_poll();
  // Another key whose press was bound as the same code (as after a layout switch).
  qv::host.key_codes[SDL_SCANCODE_KP_ENTER] = SDLK_RETURN;
  key(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
  qv::host_poll();
  EXPECT_EQ(held(), action_bit(Action::Confirm));
  // This release names another key than the one recorded for its place. Confirm ends all the same,
  // because the release goes by the code stored at the press.
  key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false);
  qv::host_poll();
  EXPECT_EQ(held(), 0u);
}

TEST_F(EventPump, RepeatsAndUnfocusedKeysAreIgnored) {
  // A repeat with no press before it, as when a key was already down before the program began to
  // listen.
  SDL_Event repeat{};
  repeat.type = SDL_EVENT_KEY_DOWN;
  repeat.key.scancode = SDL_SCANCODE_SPACE;
  repeat.key.down = true;
  repeat.key.repeat = true;
  push(repeat);
  qv::host_poll();
  EXPECT_EQ(held(), 0u);
  qv::host.focused = false;
  key(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
  qv::host_poll();
  EXPECT_EQ(held(), 0u);
}

TEST_F(EventPump, FocusLossClearsHeldActionsWithoutReleaseEdges) {
  key(SDL_SCANCODE_W, SDLK_W, true);
  key(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
  qv::host_poll();
  // Without this the zeros checked below would prove nothing, since they could come from presses
  // that never arrived.
  ASSERT_EQ(held(), action_bit(Action::Forward) | action_bit(Action::Attack));
  SDL_Event lost{};
  lost.type = SDL_EVENT_WINDOW_FOCUS_LOST;
  lost.window.windowID = SDL_GetWindowID(qv::host.window);
  push(lost);
  qv::host_poll();  // QV_TEST_NO_PAUSE keeps the pump from holding the game
  EXPECT_FALSE(qv::host.focused);
  EXPECT_FALSE(qv::host.paused);
  // All three sets are checked at once: any bit in held, pressed or released makes the result
  // nonzero. An unplugged gamepad differs here, as it does leave release edges.
  EXPECT_EQ(held() | qv::host.input.pressed | qv::host.input.released, 0u);
  EXPECT_EQ(qv::host.key_codes[SDL_SCANCODE_W], 0u);
  // The key's release after the focus came back passes nothing on.
  SDL_Event gained = lost;
  gained.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
  push(gained);
  // The focus loss cleared this key's entry in key_codes, so there is no code left to release.
  key(SDL_SCANCODE_W, SDLK_W, false);
  qv::host_poll();
  EXPECT_TRUE(qv::host.focused);
  EXPECT_EQ(qv::host.input.released, 0u);
}

TEST_F(EventPump, ATapBetweenTwoPadReadsCountsAsOnePress) {
  attach_gamepad();
  // A first read with nothing pressed takes away older edges, so the next reads show only this
  // test's events.
  ASSERT_EQ(qv::host_read_buttons(), 0);
  // Pressed and released before the next read, handled by that read's own pump.
  key(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
  key(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
  // By the time the word is built the key is up again, so the bit comes from the remembered press.
  // The read uses that press up, and the next one gives 0.
  EXPECT_EQ(qv::host_read_buttons(), qv::PAD_ATTACK);
  EXPECT_EQ(qv::host_read_buttons(), 0);
  pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
  pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
  EXPECT_EQ(qv::host_read_buttons(), qv::PAD_FORWARD);
  EXPECT_EQ(qv::host_read_buttons(), 0);
  // Pressed and released in two pumps of the waits between reads.
  key(SDL_SCANCODE_Q, SDLK_Q, true);
  qv::host_poll();
  pad_button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  key(SDL_SCANCODE_Q, SDLK_Q, false);
  // Q goes down in the first pump and up in the second, and the pad button runs from the second to
  // the third. Neither is held at the read, yet both presses have been gathered since the last one
  // and appear in one word.
  qv::host_poll();
  pad_button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
  qv::host_poll();
  EXPECT_EQ(qv::host_read_buttons(), qv::PAD_MAGIC | qv::PAD_TURN_LEFT);
  EXPECT_EQ(qv::host_read_buttons(), 0);
}

TEST_F(EventPump, HeldKeysRepeatsAndReleasesGiveTheWordAsBefore) {
  attach_gamepad();
  key(SDL_SCANCODE_W, SDLK_W, true);
  pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(qv::host_read_buttons(), qv::PAD_FORWARD | qv::PAD_TURN_RIGHT);
  // The last argument marks the event as a repeat of the key that is down. It must neither add a
  // press nor disturb the held bit.
  key(SDL_SCANCODE_W, SDLK_W, true, true);
  EXPECT_EQ(qv::host_read_buttons(), qv::PAD_FORWARD | qv::PAD_TURN_RIGHT);
  key(SDL_SCANCODE_W, SDLK_W, true, true);
  pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false);
  EXPECT_EQ(qv::host_read_buttons(), qv::PAD_FORWARD);
  // A key held over a read and let go before the next is not held at that next read.
  key(SDL_SCANCODE_W, SDLK_W, false);
  // The press was already used up by an earlier read, so once the key is up nothing keeps the bit.
  // A tap differs in that its press is still unread.
  EXPECT_EQ(qv::host_read_buttons(), 0);
  EXPECT_EQ(qv::host_read_buttons(), 0);
  // A repeat after the release presses nothing.
  key(SDL_SCANCODE_W, SDLK_W, true, true);
  EXPECT_EQ(qv::host_read_buttons(), 0);
}

TEST_F(EventPump, StickHoldsADirectionOnlyBeyondSixteenThousand) {
  attach_gamepad();
  struct Case {
    std::int16_t value;
    std::uint32_t held;
  };
  // Exactly 16000 either way is still at rest; one step more holds the direction. The values run
  // in order on one axis, so the row with -16000 also shows that Backward is let go.
  const Case cases[] = {{16000, 0},
                        {16001, action_bit(Action::Backward)},
                        {-16000, 0},
                        {-16001, action_bit(Action::Forward)},
                        {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    axis(SDL_GAMEPAD_AXIS_LEFTY, c.value);
    qv::host_poll();
    EXPECT_EQ(held(), c.held);
  }
  // The right trigger is axis 5, bound on its positive side.
  axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
  qv::host_poll();
  EXPECT_EQ(held(), action_bit(Action::LookDown));
}

TEST_F(EventPump, UnpluggedGamepadReleasesItsActions) {
  attach_gamepad();
  SDL_Event press{};
  press.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  press.gbutton.which = m_pad;
  press.gbutton.button = SDL_GAMEPAD_BUTTON_LEFT_SHOULDER;
  press.gbutton.down = true;
  push(press);
  axis(SDL_GAMEPAD_AXIS_LEFTX, 20000);
  qv::host_poll();
  ASSERT_EQ(held(), action_bit(Action::StrafeLeft) | action_bit(Action::TurnRight));
  // Takes away the press edges, so that released below holds only what the unplugging caused.
  qv::input_take(&qv::host.input);
  ASSERT_TRUE(SDL_DetachVirtualJoystick(m_pad));
  // The device is gone; this keeps TearDown from detaching it a second time.
  m_pad = 0;
  qv::host_poll();
  EXPECT_EQ(qv::host.gamepad, nullptr);
  EXPECT_EQ(held(), 0u);
  // Both a button and an axis direction end with a release edge although no button-up or axis
  // event was pushed.
  EXPECT_EQ(qv::host.input.released,
            action_bit(Action::StrafeLeft) | action_bit(Action::TurnRight));

  // Plugged in again, it is opened by the pump.
  m_pad = plug_in_gamepad();
  ASSERT_NE(m_pad, 0u);
  qv::host_poll();
  ASSERT_NE(qv::host.gamepad, nullptr);
  EXPECT_EQ(SDL_GetGamepadID(qv::host.gamepad), m_pad);
}

TEST_F(EventPump, FirstClickIntoAnUncapturedWindowOnlyCaptures) {
  ASSERT_FALSE(qv::host_relative_mouse());
  mouse_button(SDL_BUTTON_LEFT, true);
  qv::host_poll();
  EXPECT_TRUE(qv::host_relative_mouse());
  EXPECT_TRUE(qv::host.mouse_captured);
  // The click that takes the mouse is swallowed and must not also swing the weapon.
  EXPECT_EQ(held(), 0u);
  // Lets go of the swallowed click first. The press after it is the first one that counts as
  // Attack.
  mouse_button(SDL_BUTTON_LEFT, false);
  mouse_button(SDL_BUTTON_LEFT, true);
  qv::host_poll();
  EXPECT_EQ(held(), action_bit(Action::Attack));

  // Losing the capture behind the host's back releases the mouse's actions.
  qv::input_take(&qv::host.input);
  // Goes straight to SDL, so mouse_captured stays true until the next pump compares it with the
  // window's real mode.
  SDL_SetWindowRelativeMouseMode(qv::host.window, false);
  qv::host_poll();
  EXPECT_FALSE(qv::host.mouse_captured);
  EXPECT_EQ(held(), 0u);
  EXPECT_EQ(qv::host.input.released, action_bit(Action::Attack));
}

TEST_F(EventPump, WindowEventsReachTheRenderer) {
  auto recording = std::make_shared<qvtest::RenderRecording>();
  ASSERT_TRUE(qv::renderer_start(qvtest::make_render_recorder(recording)));
  SDL_Event exposed{};
  exposed.type = SDL_EVENT_WINDOW_EXPOSED;
  // A neighbouring id stands in for some other window, whose events must not cause a redraw.
  exposed.window.windowID = SDL_GetWindowID(qv::host.window) + 1;  // not ours
  push(exposed);
  qv::host_poll();
  EXPECT_TRUE(recording->pictures.empty());
  exposed.window.windowID = SDL_GetWindowID(qv::host.window);
  push(exposed);
  qv::host_poll();
  EXPECT_EQ(recording->pictures.size(), 1u);

  // QV_TEST_BACKGROUND sends the app to the background at the numbered pump.
  setenv("QV_TEST_BACKGROUND", "3", 1);
  qv::event_pump_reset_switches();
  // Counts afresh at each call, since the recorder goes on adding to the same list.
  auto released = [&] {
    return std::count(recording->calls.begin(), recording->calls.end(), "release_window");
  };
  // Pumps are counted from the reset above: the first two do nothing, the third releases the
  // window and the fourth must not do so again.
  qv::host_poll();
  qv::host_poll();
  EXPECT_EQ(released(), 0);
  qv::host_poll();
  EXPECT_EQ(released(), 1);
  qv::host_poll();
  EXPECT_EQ(released(), 1);
  // Environment variables outlive the test, so this one would send later tests to the background
  // as well.
  unsetenv("QV_TEST_BACKGROUND");
  // Done before TearDown destroys the window the renderer was started with.
  qv::renderer_stop();
}

TEST_F(EventPump, TitleTextCharacters) {
  struct Case {
    SDL_Keycode key;
    char character;
  };
  // Letters come out as capitals, and the keypad's digits are the same as the top row's. Backspace
  // gives character 8; 0 means the key types nothing, which goes for the space bar too.
  const Case cases[] = {{SDLK_A, 'A'},       {SDLK_Z, 'Z'},    {SDLK_0, '0'},
                        {SDLK_9, '9'},       {SDLK_KP_5, '5'}, {SDLK_KP_0, '0'},
                        {SDLK_BACKSPACE, 8}, {SDLK_SPACE, 0},  {SDLK_F1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(qv::title_character_for_key(c.key), c.character) << c.key;
  }
}

TEST_F(EventPump, QuittingWhileHeldExitsWithZero) {
  // Runs in a child process, as a quit ends the program. Were the pump to return instead, the
  // child would leave with code 7 and fail the test.
  EXPECT_EXIT(
      {
        unsetenv("QV_TEST_NO_PAUSE");
        qv::event_pump_reset_switches();
        qvtest::FakeClock fake;
        fake.on_sleep([](int sleeps) {
          // By the third sleep the pump is already holding the game for the lost focus, so the
          // quit event arrives during the pause and has to be noticed there.
          if (sleeps != 3) return;
          SDL_Event quit{};
          quit.type = SDL_EVENT_QUIT;
          SDL_PushEvent(&quit);
        });
        qv::host.focused = false;
        qv::host_poll();
        std::fprintf(stderr, "the pump returned\n");
        std::exit(7);
      },
      testing::ExitedWithCode(0), "");
}
}  // namespace
