// tests/ext/overlay/overlay_windows_test.cpp: the rules of the overlay's windows that need no drawing: the
// console's tints and line limit, the slider's step and the menu bar's text.
#include "port/ext/overlay/overlay_windows.h"

#include <gtest/gtest.h>

#include "port/ext/extensions.h"

namespace {
using qv::ext::ConsoleTint;

// Checks the overlay's plain rules through direct calls, with no window, ImGui context or frame.
// The tests share no state and may run in any order.
TEST(OverlayWindows, ConsoleLinesAreTintedErrorsFirst) {
  struct Case {
    const char* line;
    ConsoleTint tint;
  };
  // An error wins over the mods tag, the tag counts only at the start of a line, and "error" and
  // "Error" match while "ERROR" does not.
  const Case cases[] = {
      {"[mods] lanterns: error in on_update", ConsoleTint::Error},
      {"Error: cannot open", ConsoleTint::Error},
      {"[mods] lanterns started", ConsoleTint::Mods},
      {"note: [mods] said hello", ConsoleTint::Plain},
      {"ERROR in capitals", ConsoleTint::Plain},
      {"", ConsoleTint::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(qv::ext::console_tint(c.line), c.tint);
  }
}

TEST(OverlayWindows, ConsoleKeepsTheNewest8000Lines) {
  // One line over the limit, so exactly the oldest, serial 1, must go; the second call, at 8000,
  // removes nothing.
  std::vector<qv::ext::ConsoleLine> lines(8001);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].serial = i + 1;
  qv::ext::console_keep_newest(lines);
  ASSERT_EQ(lines.size(), 8000u);
  EXPECT_EQ(lines.front().serial, 2u);
  EXPECT_EQ(lines.back().serial, 8001u);
  qv::ext::console_keep_newest(lines);
  EXPECT_EQ(lines.size(), 8000u);
}

TEST(OverlayWindows, SliderRoundsToItsStepHalvesAwayFromZero) {
  // 0.123 / 0.05 is 2.46, which rounds to 2 steps, or 0.1. Next, 1.125 / 0.25 is 4.5, which goes
  // up to 5 steps, or 1.25. A step of 0 returns the value unrounded.
  EXPECT_FLOAT_EQ(qv::ext::slider_step_round(0.123f, 0.05f), 0.1f);
  EXPECT_FLOAT_EQ(qv::ext::slider_step_round(1.125f, 0.25f), 1.25f);
  EXPECT_FLOAT_EQ(qv::ext::slider_step_round(-2.5f, 1.0f), -3.0f);
  EXPECT_FLOAT_EQ(qv::ext::slider_step_round(0.123456f, 0.0f), 0.123456f);
}

TEST(OverlayWindows, MenuBarCountsTheRunningMods) {
  EXPECT_EQ(qv::ext::menu_bar_status(0, false), "0 mods running   F1 to close");
  EXPECT_EQ(qv::ext::menu_bar_status(1, false), "1 mod running   F1 to close");
  EXPECT_EQ(qv::ext::menu_bar_status(3, true), "3 mods running   F1 to close   (paused)");
}
}  // namespace
