// Tests of the on-screen touch controls' placement on the window.
#include "port/platform/input/touch.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/host.h"
#include "port/platform/input/input_bindings.h"
#include "tests/support/host_state.h"

namespace {
// Presses the attack button by synthetic finger events after a window resize and checks that it is
// hit where the new size puts it. Each size goes through poll, finger down, poll, finger up, poll,
// since the held actions are read after a poll.
class Touch : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    qv::host.window = SDL_CreateWindow("touch", 640, 480, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(qv::host.window, nullptr);
    qv::host.context = qv::InputContext::Gameplay;
  }
  void TearDown() override {
    SDL_DestroyWindow(qv::host.window);
    qvtest::reset_host_state();
    SDL_Quit();
  }
  static void finger(SDL_EventType type, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchID = 7;
    event.tfinger.fingerID = 1;
    event.tfinger.x = x;
    event.tfinger.y = y;
    qv::host_touch_event(qv::host.window, event);
  }
};

TEST_F(Touch, ButtonsFollowTheWindowSizeFromThePollAfterAResize) {
  // Wide and narrow in turn: the attack button's centre on one lies outside it on the other.
  const int sizes[][2] = {{1280, 480}, {640, 480}, {640, 480}, {1280, 480}, {640, 480}};
  const std::uint32_t attack = 1u << static_cast<int>(qv::Action::Attack);
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    ASSERT_TRUE(SDL_SetWindowSize(qv::host.window, size[0], size[1]));
    SDL_SyncWindow(qv::host.window);
    qv::host_touch_poll(qv::host.window, qv::TouchCover::None);
    // The centre lies 0.22 window heights in from the right edge, while finger x is a fraction of
    // the width. At height 480 that is 105.6 pixels: x is 0.9175 at width 1280 and 0.835 at 640.
    const float x = 1.0f - 0.22f * static_cast<float>(size[1]) / static_cast<float>(size[0]);
    finger(SDL_EVENT_FINGER_DOWN, x, 0.74f);
    qv::host_touch_poll(qv::host.window, qv::TouchCover::None);
    EXPECT_EQ(qv::host_touch_held_actions() & attack, attack);
    // Lifted at the same spot, so no held finger carries over into the next size.
    finger(SDL_EVENT_FINGER_UP, x, 0.74f);
    qv::host_touch_poll(qv::host.window, qv::TouchCover::None);
    EXPECT_EQ(qv::host_touch_held_actions() & attack, 0u);
  }
}
}  // namespace
