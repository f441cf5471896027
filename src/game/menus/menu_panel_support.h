// src/game/menus/menu_panel_support.h: what the menu panels share: glyph strings and numbers at a place, the
// stat rows, and the loop of a menu window (cursor moves, confirm and back).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "src/game/menus/menu_list.h"
#include "src/game/player/player.h"

namespace menu_panel {
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;

inline bool newly(std::uint32_t buttons, std::uint32_t previous, std::uint32_t bits) {
  return (buttons & bits & ~previous) != 0;
}

MenuGlyphString glyphs_at(int x, int y, std::initializer_list<std::uint16_t> codes);
MenuGlyphString label_at(int x, int y, MenuLabel label);
// A number in `places` with blank glyphs in front, drawn with the number atlas.
void draw_value(int x, int y, std::int32_t value, int places);
void draw_caption(const MenuGlyphString& caption);
}  // namespace menu_panel

constexpr int QV_MENU_STAT_ROWS = 13;
// A stat row's caption in the text language and its value of a player record.
MenuGlyphRow menu_stat_caption(int row);
std::int32_t menu_stat_value(const QvPlayerState& player, int row);

enum class MenuWindowEvent { None, Confirm, Back };

// The loop of a menu window: up and down move the cursor with wrap-around, a pointed row moves it,
// a new confirm (confirm sound, highlight) or back (cancel sound) is reported.
struct MenuWindowLoop {
  MenuWindowLoop(QvMenuWindowKind window, int window_rows);
  // The window with its cursor and highlight.
  void draw() const;
  // One frame: reads the pad, moves the cursor, then draws with `draw`. With `quiet` the bits of
  // `act` report Confirm without a sound or highlight.
  MenuWindowEvent pass(const std::function<void()>& draw, std::uint32_t act = 0x20, bool quiet = false);
  // One more frame, then waits until all buttons are released.
  void settle(const std::function<void()>& draw);

  QvMenuWindowKind kind;
  int rows;
  int cursor = 0;
  QvMenuConfirmState confirm = QV_MENU_CONFIRM_IDLE;
  std::uint32_t previous;
  std::uint32_t pressed = 0;  // the bits newly down at the last pass
};
