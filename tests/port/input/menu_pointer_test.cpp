// tests/port/input/menu_pointer_test.cpp: window points in game pixels, the pad bits of the menu
// pointer's presses, and the agent's view of the rows it holds.
#include "port/platform/input/menu_pointer.h"

#include <gtest/gtest.h>

#include "port/platform/agent/agent_menu.h"

TEST(MenuPointerHost, GamePointOfAWindowPoint) {
  struct Case {
    float x, y, density;
    int w, h, rx, ry, rw, rh, extra;
    float gx, gy;
  };
  // The third case works out as follows: 320 * 2 = 640 pixels, less the picture's left edge 80 is
  // 560, half of its width 1120. Half of 320 + 32 columns is 176, less 16 columns on the left
  // gives 160. Without a usable size or density the result is -1, -1.
  const Case cases[] = {
      {0, 0, 1, 640, 480, 0, 0, 640, 480, 0, 0, 0},
      {320, 240, 1, 640, 480, 0, 0, 640, 480, 0, 160, 120},
      {320, 240, 2, 1280, 960, 80, 0, 1120, 960, 32, 160, 120},  // wide picture, 32 extra columns
      {10, 10, 1, 0, 480, 0, 0, 640, 480, 0, -1, -1},              // no window size
      {10, 10, 1, 640, 480, 0, 0, 0, 0, 0, -1, -1},                // no picture
      {10, 10, 0, 640, 480, 0, 0, 640, 480, 0, -1, -1},            // no density
  };
  for (const Case& c : cases) {
    const qv::GamePoint p =
        qv::menu_game_point(c.x, c.y, c.w, c.h, c.density, c.rx, c.ry, c.rw, c.rh, c.extra);
    EXPECT_FLOAT_EQ(p.x, c.gx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(p.y, c.gy) << c.x << "," << c.y;
  }
}

TEST(MenuPointerHost, PressesBecomePadBitsAndRowsLiveOneFrame) {
  // These tests have no fixture and share one pointer, so each clears it at the start and again at
  // the end.
  qv::host_menu_pointer_gone();
  qv::host_menu_frame_begin();
  qv::host_menu_widget(3, 0);
  qv::host_menu_row(0, 10, 10, 100, 20);
  qv::host_menu_row(1, 10, 30, 100, 20);
  qv::host_menu_pages(2);
  // Rows are gathered between host_menu_frame_begin and host_menu_frame_shown, and checked once
  // the frame is shown.
  qv::host_menu_frame_shown();
  EXPECT_TRUE(qv::host_menu_has_rows());

  quenlor::MenuPointer& pointer = qv::host_menu_pointer();
  // The point 20, 15 lies in row 0, which spans 10 to 110 across and 10 to 30 down. Press and
  // release in the same row give one confirm.
  pointer.pressed(20, 15);
  pointer.released(20, 15);
  EXPECT_EQ(qv::host_menu_pointer_buttons(), 0x0020u);
  // Reading the bits uses them up, so a press reaches the game once.
  EXPECT_EQ(qv::host_menu_pointer_buttons(), 0u);
  pointer.back();
  EXPECT_EQ(qv::host_menu_pointer_buttons(), 0x0040u);
  qv::host_menu_pointer_buttons();
  pointer.scroll(-1);
  EXPECT_EQ(qv::host_menu_pointer_buttons(), 0x1000u);
  qv::host_menu_pointer_buttons();
  pointer.scroll(1);
  EXPECT_EQ(qv::host_menu_pointer_buttons(), 0x4000u);

  // A frame shown without any rows replaces the one before, so rows of a closed menu cannot be
  // clicked.
  qv::host_menu_frame_begin();
  qv::host_menu_frame_shown();
  EXPECT_FALSE(qv::host_menu_has_rows());
  EXPECT_EQ(qv::host_menu_swiped_page(), 0);
  EXPECT_EQ(qv::host_menu_page_offset_px(), 0);
  qv::host_menu_pointer_gone();
}

TEST(MenuPointerHost, TheAgentsMenuViewPrintsSixSignificantDigits) {
  qv::host_menu_pointer_gone();
  qv::host_menu_frame_begin();
  qv::host_menu_widget(1, 1);
  qv::host_menu_pointer().add_row(0, {16, 32, 288, 14.5f});
  // Numbers that need more than six digits switch to exponent form: 1000000 prints as 1e+06 and
  // 1234567 as 1.23457e+06, rounded. The cursor is on row 1, as host_menu_widget was told.
  qv::host_menu_pointer().add_row(1, {-4, 1000000, 0.125f, 1234567});
  qv::host_menu_frame_shown();
  EXPECT_EQ(qv::do_menu({}),
            R"({"ok":true,"cmd":"menu","rows":[{"widget":1,"row":0,"box":[16,32,288,14.5],"cursor":false,)"
            R"("input":true},{"widget":1,"row":1,"box":[-4,1e+06,0.125,1.23457e+06],"cursor":true,"input":true}]})");
  qv::host_menu_frame_begin();
  qv::host_menu_frame_shown();
  EXPECT_EQ(qv::do_menu({}), R"({"ok":true,"cmd":"menu","rows":[]})");
  qv::host_menu_pointer_gone();
}
