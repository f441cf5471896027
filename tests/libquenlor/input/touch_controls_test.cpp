// tests/libquenlor/input/touch_controls_test.cpp: fingers on the touch controls: taps, long presses,
// shared buttons, the stick's reach and the look drag.
#include "libquenlor/src/input/touch_controls.h"

#include <gtest/gtest.h>

namespace {
using quenlor::TouchControl;

// A 1000 by 500 safe area: a stick over the left half, a button, a look area and a tap area.
quenlor::TouchControls make_controls() {
  quenlor::TouchControls touch;
  touch.set_safe_area(0, 0, 1000, 500);
  touch.set_layout({
      TouchControl{0, quenlor::TOUCH_STICK, 0, 0, 0.45f, 1, 0.2f},
      TouchControl{1, quenlor::TOUCH_BUTTON, 0.8f, 0.0f, 0.1f, 0.2f, 0.1f},
      TouchControl{2, quenlor::TOUCH_LOOK, 0.45f, 0.3f, 0.55f, 0.7f, 0},
      TouchControl{3, quenlor::TOUCH_TAP, 0.45f, 0, 0.35f, 0.3f, 0},
  });
  return touch;
}
}  // namespace

TEST(TouchControls, TapsAndLongPresses) {
  quenlor::TouchControls touch = make_controls();
  touch.finger_down(1, 600, 50, 1000);
  touch.finger_moved(1, 610, 55);  // less than 5% of the height
  touch.finger_up(1, 1300);
  EXPECT_TRUE(touch.take_frame()[3].tapped);
  EXPECT_FALSE(touch.take_frame()[3].tapped);  // cleared by the take

  touch.finger_down(1, 600, 50, 2000);
  touch.finger_up(1, 2301);  // too long
  touch.finger_down(2, 600, 50, 3000);
  touch.finger_moved(2, 600, 80);  // moved
  touch.finger_up(2, 3010);
  touch.finger_down(3, 600, 50, 4000);
  touch.finger_up(3, std::nullopt);  // cancelled
  EXPECT_FALSE(touch.take_frame()[3].tapped);
}

TEST(TouchControls, SharedButtonAndSingleStick) {
  quenlor::TouchControls touch = make_controls();
  touch.finger_down(1, 850, 50, 0);
  touch.finger_down(2, 860, 60, 0);
  touch.finger_up(1, 10);
  EXPECT_TRUE(touch.states[1].held);
  touch.finger_up(2, 20);
  EXPECT_FALSE(touch.states[1].held);

  touch.finger_down(3, 100, 300, 0);
  EXPECT_EQ(touch.control_at(200, 300), std::nullopt);  // the stick is taken
  touch.finger_down(4, 200, 300, 0);
  EXPECT_EQ(touch.fingers.size(), 1u);
  EXPECT_TRUE(touch.any_held());
  touch.release_all();
  EXPECT_FALSE(touch.any_held());
  EXPECT_FALSE(touch.states[0].held);
}

TEST(TouchControls, StickReachAndLookDrag) {
  quenlor::TouchControls touch = make_controls();
  touch.finger_down(1, 200, 300, 0);  // stick size 0.2 of 500: 100 pixels
  EXPECT_FLOAT_EQ(touch.states[0].origin[0], 0.2f);
  touch.finger_moved(1, 200, 250);
  EXPECT_FLOAT_EQ(touch.states[0].aim[1], -0.5f);
  touch.finger_moved(1, 400, 300);
  EXPECT_FLOAT_EQ(touch.states[0].aim[0], 1.0f);  // twice its size reads length 1
  touch.finger_up(1, 10);
  EXPECT_FLOAT_EQ(touch.states[0].aim[0], 0.0f);

  touch.finger_down(2, 700, 400, 0);
  touch.finger_moved(2, 710, 395);
  touch.finger_moved(2, 730, 390);
  const auto& frame = touch.take_frame();
  EXPECT_FLOAT_EQ(frame[2].drag[0], 30);
  EXPECT_FLOAT_EQ(frame[2].drag[1], -10);
  EXPECT_FLOAT_EQ(touch.states[2].drag[0], 0);
}

TEST(TouchControls, EightWayPad) {
  quenlor::TouchControls touch;
  touch.set_safe_area(0, 0, 1000, 1000);
  touch.set_layout({TouchControl{0, quenlor::TOUCH_PAD, 0, 0, 0.2f, 0.2f, 0.2f}});
  struct Case {
    float x, y, ax, ay;
  };
  const Case cases[] = {{190, 100, 1, 0}, {190, 190, 1, 1}, {10, 100, -1, 0},
                        {100, 10, 0, -1}, {110, 105, 0, 0}};  // the last within the dead zone
  for (const Case& c : cases) {
    touch.finger_down(1, c.x, c.y, 0);
    EXPECT_EQ(touch.states[0].aim[0], c.ax) << c.x << "," << c.y;
    EXPECT_EQ(touch.states[0].aim[1], c.ay) << c.x << "," << c.y;
    touch.finger_up(1, std::nullopt);
  }
}
