// tests/libquenlor/input/pointer_test.cpp: menu rows under the mouse or a finger, and swipes between
// menu pages.
#include "libquenlor/src/input/pointer.h"

#include <gtest/gtest.h>

#include "libquenlor/src/input/page_swipe.h"

namespace {
using quenlor::MenuPress;

// One widget with three rows of 20 pixels from y = 100, the cursor on `selected`.
void show_frame(quenlor::MenuPointer& pointer, int selected) {
  // The rows fill x 100 to 180 and y 100-120, 120-140 and 140-160, which is where the coordinates
  // in the tests come from.
  pointer.begin_frame();
  pointer.begin_widget(7, selected);
  for (int row = 0; row < 3; ++row) pointer.add_row(row, {100, 100.0f + 20 * row, 80, 20});
  pointer.frame_shown();
}
}  // namespace

TEST(MenuPointer, ClickMovesTheCursorThenConfirms) {
  quenlor::MenuPointer pointer;
  show_frame(pointer, 0);
  pointer.pressed(120, 145);  // row 2
  // This frame is built by hand rather than with show_frame because the return value of add_row is
  // checked while the press is still held.
  pointer.begin_frame();
  pointer.begin_widget(7, 0);
  EXPECT_FALSE(pointer.add_row(0, {100, 100, 80, 20}));
  EXPECT_TRUE(pointer.add_row(2, {100, 140, 80, 20}));  // drawn pressed
  pointer.frame_shown();
  pointer.released(121, 146);
  EXPECT_EQ(pointer.take_press(), MenuPress::none);  // the cursor is not there yet
  // Taking the row is what lets the caller move its cursor. The confirm is held back until a frame
  // reports the cursor on row 2.
  EXPECT_EQ(pointer.take_row(7), 2);
  show_frame(pointer, 2);
  EXPECT_EQ(pointer.take_press(), MenuPress::confirm);
  EXPECT_EQ(pointer.take_press(), MenuPress::none);

  // The cursor row confirms at once; a choice the cursor never reaches lapses after 3 frames.
  pointer.pressed(120, 145);
  pointer.released(120, 145);
  EXPECT_EQ(pointer.take_press(), MenuPress::confirm);
  pointer.take_press();
  pointer.pressed(120, 105);
  pointer.released(120, 105);
  // The press at y 105 chose row 0, but these frames keep the cursor on row 2, so the choice runs
  // out.
  for (int i = 0; i < 4; ++i) show_frame(pointer, 2);
  EXPECT_EQ(pointer.take_press(), MenuPress::none);
  EXPECT_FALSE(pointer.chosen);
}

TEST(MenuPointer, ReleaseElsewhereBackAndWheel) {
  quenlor::MenuPointer pointer;
  show_frame(pointer, 0);
  pointer.pressed(120, 105);
  pointer.released(120, 125);  // another row: nothing
  EXPECT_EQ(pointer.take_press(), MenuPress::none);
  pointer.pressed(120, 95);  // within 8 pixels: neither a row nor back
  pointer.released(120, 95);
  EXPECT_EQ(pointer.take_press(), MenuPress::none);
  // This point is 80 pixels left of and above the rows. Letting go 10 pixels further along each
  // axis still counts as back.
  pointer.pressed(20, 20);  // far from every row
  pointer.released(30, 30);
  EXPECT_EQ(pointer.take_press(), MenuPress::back);
  EXPECT_EQ(pointer.take_press(), MenuPress::none);

  // Each step comes out as its own press with a none in between, so a scroll of 3 takes six calls
  // to drain.
  pointer.scroll(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pointer.take_press(), MenuPress::down);
    EXPECT_EQ(pointer.take_press(), MenuPress::none);
  }
  EXPECT_EQ(pointer.take_press(), MenuPress::none);
  // Waiting steps are capped, so -9 is stored as -4. One is taken below, which leaves some for the
  // empty frame to drop.
  pointer.scroll(-9);
  EXPECT_EQ(pointer.scroll_steps, -4);
  EXPECT_EQ(pointer.take_press(), MenuPress::up);

  // Without rows the wheel does nothing and waiting presses are dropped.
  pointer.begin_frame();
  pointer.frame_shown();
  EXPECT_EQ(pointer.scroll_steps, 0);
  pointer.scroll(2);
  EXPECT_EQ(pointer.scroll_steps, 0);
}

TEST(MenuPointer, OnlyTheTopmostWidgetAnswers) {
  quenlor::MenuPointer pointer;
  pointer.begin_frame();
  pointer.begin_widget(1, 0);
  pointer.add_row(0, {0, 0, 100, 20});
  pointer.begin_widget(2, 0);
  pointer.add_row(0, {0, 100, 100, 20});
  pointer.add_row(1, {0, 120, 100, 20});
  pointer.frame_shown();
  // The point lies inside the row of widget 1, but widget 2 was begun later in the same frame and
  // takes over the input.
  EXPECT_EQ(pointer.input_row_at(10, 10), nullptr);
  pointer.moved(10, 125);
  // Asking for the wrong widget returns nothing and leaves the row waiting for widget 2.
  EXPECT_EQ(pointer.take_row(1), std::nullopt);
  EXPECT_EQ(pointer.take_row(2), 1);
  EXPECT_EQ(pointer.take_row(2), std::nullopt);  // until the pointer moves again
  pointer.gone();
  pointer.moved(10, 125);
  // Leaving before take_row withdraws the row that the move had picked.
  pointer.gone();
  EXPECT_EQ(pointer.take_row(2), std::nullopt);
}

TEST(PageSwipe, TurnsAndSlidesBack) {
  struct Case {
    const char* name;
    float step;  // pixels per move, one move each 10 ms
    int moves;
    std::int32_t turn;
  };
  // A quick drag turns the page after only 40 pixels (8 per 10 ms), while at 1 pixel per 10 ms 50
  // is too short and 70 is enough. Dragging left gives +1.
  const Case cases[] = {
      {"fast short drag left", -8, 5, 1},  {"fast drag right", 8, 5, -1},
      {"slow drag of 50", -1, 50, 0},      {"slow drag of 70", -1, 70, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quenlor::PageSwipe swipe;
    swipe.set_page_count(3);
    std::uint64_t t = 1000;
    float x = 160;
    swipe.pressed(x, 100, t);
    bool dragging = false;
    for (int i = 0; i < c.moves; ++i) {
      x += c.step;
      t += 10;
      // moved must stay on the left of ||, or the swipe would get no more moves once dragging is
      // true.
      dragging = swipe.moved(x, 100, t) || dragging;
    }
    EXPECT_TRUE(dragging);
    const std::uint8_t phase = swipe.released(x, 100, t);
    EXPECT_EQ(phase, c.turn != 0 ? quenlor::PAGE_SWIPE_SLIDING_OUT : quenlor::PAGE_SWIPE_SLIDING_BACK);
    // The turn is withheld at release, while the old page is still sliding out. The later call
    // hands it over and starts the slide in.
    EXPECT_EQ(swipe.take_turn(t), 0);
    EXPECT_EQ(swipe.take_turn(t + 200), c.turn);
    if (c.turn != 0) {
      EXPECT_EQ(swipe.phase, quenlor::PAGE_SWIPE_SLIDING_IN);
      // The new page starts a full 320 pixels off, at +320 after a left drag and -320 after a
      // right one, and settles at 0 within 180 ms.
      EXPECT_FLOAT_EQ(swipe.offset_px(t + 200), 320.0f * c.turn);
      EXPECT_FLOAT_EQ(swipe.offset_px(t + 200 + 180), 0.0f);
    } else {
      EXPECT_FLOAT_EQ(swipe.offset_px(t + 150), 0.0f);
    }
  }
}

TEST(PageSwipe, VerticalMovesAndSinglePagesNeverSwipe) {
  quenlor::PageSwipe swipe;
  swipe.set_page_count(2);
  swipe.pressed(100, 100, 0);
  EXPECT_FALSE(swipe.moved(104, 115, 10));
  EXPECT_EQ(swipe.phase, quenlor::PAGE_SWIPE_SLIDING_BACK);
  // This is now 40 pixels across and 15 down, but the first, mostly vertical move already gave up
  // the gesture.
  EXPECT_FALSE(swipe.moved(60, 115, 20));

  swipe.set_page_count(1);
  swipe.pressed(100, 100, 0);
  EXPECT_FALSE(swipe.moved(20, 100, 10));
  EXPECT_EQ(swipe.released(20, 100, 20), quenlor::PAGE_SWIPE_IDLE);
  EXPECT_EQ(swipe.take_turn(1000), 0);
}

TEST(PageSwipe, EaseOutSlide) {
  quenlor::PageSwipe swipe;
  // The slide is set up directly in the fields, so the curve is tested without a gesture.
  swipe.phase = quenlor::PAGE_SWIPE_SLIDING_BACK;
  swipe.slide_from = 100;
  swipe.slide_to = 0;
  swipe.slide_start = 0;
  swipe.slide_duration = 100;
  EXPECT_FLOAT_EQ(swipe.offset_px(0), 100);
  // Halfway through the time 0.875 of the way is done, leaving 100 * 0.125 = 12.5.
  EXPECT_FLOAT_EQ(swipe.offset_px(50), 12.5f);  // 1 - 0.5^3 of the way
  // Times past the duration hold at slide_to.
  EXPECT_FLOAT_EQ(swipe.offset_px(500), 0);
}
