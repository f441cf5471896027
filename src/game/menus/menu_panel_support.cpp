// src/game/menus/menu_panel_support.cpp: what the menu panels share: glyph strings and numbers at a place, the
// stat rows, and the loop of a menu window (cursor moves, confirm and back).
#include "src/game/menus/menu_panel_support.h"

#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"

namespace menu_panel {
// Builds the strings and numbers the panels draw and runs a menu window one frame at a time. A
// string starts as a row of end codes at a position, takes its glyphs from a code list, a label or
// a formatted number, and goes to the matching atlas; codes beyond the row's length are dropped.
// The stat rows share one numbering between captions and values. The window loop keeps the cursor,
// the highlight and the last pad state between passes, and its owner decides what an event does
// and when to settle.
MenuGlyphString glyphs_at(int x, int y, std::initializer_list<std::uint16_t> codes) {
  MenuGlyphString s{};
  s.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  for (std::int16_t& code : s.glyphs.codes) code = QV_MENU_GLYPH_END;
  int i = 0;
  for (const std::uint16_t code : codes) {
    if (i < QV_MENU_GLYPHS) s.glyphs.codes[i++] = static_cast<std::int16_t>(code);
  }
  return s;
}

MenuGlyphString label_at(int x, int y, MenuLabel label) {
  MenuGlyphString s = glyphs_at(x, y, {});
  s.glyphs = menu_label(label);
  return s;
}

// The formatter gets room for one code more than is drawn, and that last code is not copied.
// places must not exceed QV_MENU_GLYPHS, which bounds both the buffer and the glyph row.
void draw_value(int x, int y, std::int32_t value, int places) {
  std::int16_t codes[QV_MENU_GLYPHS + 1];
  menu_format_number(value, places, QV_FORMAT_PAD_SPACES, std::span<std::int16_t>(codes, places + 1));
  MenuGlyphString s = glyphs_at(x, y, {});
  for (int i = 0; i < places; ++i) s.glyphs.codes[i] = static_cast<std::int16_t>(codes[i]);
  menu_draw_number(&menu_resources().assets.number_atlas, &s);
}

void draw_caption(const MenuGlyphString& caption) {
  menu_draw_string(&menu_resources().assets.glyph_atlas, &caption);
}
}  // namespace menu_panel

MenuGlyphRow menu_stat_caption(int row) {
  static constexpr MenuLabel labels[QV_MENU_STAT_ROWS] = {
      MenuLabel::Cutting, MenuLabel::Striking,     MenuLabel::Cutting,          MenuLabel::Holy,
      MenuLabel::Fire,    MenuLabel::Cutting,      MenuLabel::Striking,         MenuLabel::Cutting,
      MenuLabel::PoisonResistance, MenuLabel::MagicDefense, MenuLabel::Fire, MenuLabel::PhysicalPower,
      MenuLabel::MagicPower,
  };
  // These two rows build their glyphs here, so the table's entries for them only hold the place.
  if (row == 2 || row == 7) return menu_panel::glyphs_at(0, 0, {0xFF, 0xD3, 0x4C}).glyphs;  // piercing
  if (row < 0 || row >= QV_MENU_STAT_ROWS) return menu_panel::glyphs_at(0, 0, {}).glyphs;
  return menu_label(labels[row]);
}

// The numbering must match menu_stat_caption, and callers rely on its blocks: 0 to 4 attack, 5 to
// 10 defense, 11 and 12 the powers.
std::int32_t menu_stat_value(const QvPlayerState& p, int row) {
  switch (row) {
    case 0: return p.cutting_attack;
    case 1: return p.striking_attack;
    case 2: return p.piercing_attack;
    case 3: return p.holy_attack;
    case 4: return p.fire_attack;
    case 5: return p.cutting_defense;
    case 6: return p.striking_defense;
    case 7: return p.piercing_defense;
    case 8: return p.poison_resistance;
    case 9: return p.magic_defense;
    case 10: return p.fire_defense;
    case 11: return p.physical_power;
    case 12: return p.magic;
    default: return 0;
  }
}

// Waiting for the release before the first pass keeps the press that opened the window from
// counting as a new one.
MenuWindowLoop::MenuWindowLoop(QvMenuWindowKind window, int window_rows)
    : kind(window), rows(window_rows), previous(qv::host_wait_buttons_released(menu_panel::ALL_BUTTONS)) {}

void MenuWindowLoop::draw() const { menu_draw_window(kind, rows, cursor, confirm); }

MenuWindowEvent MenuWindowLoop::pass(const std::function<void()>& draw, std::uint32_t act, bool quiet) {
  using menu_panel::newly;
  MenuWindowEvent event = MenuWindowEvent::None;
  menu_frame_begin();
  const std::uint32_t buttons = qv::host_read_buttons();
  pressed = buttons & ~previous;
  if (newly(buttons, previous, qv::PAD_FORWARD)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    // Wraps at both ends: with 9 rows, up from row 0 goes to 8 and down from 8 goes to 0.
    cursor = cursor == 0 ? rows - 1 : cursor - 1;
  } else if (newly(buttons, previous, qv::PAD_BACKWARD)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    cursor = cursor == rows - 1 ? 0 : cursor + 1;
  } else if (newly(buttons, previous, act)) {
    if (!quiet) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      // The highlight stays on after this pass; an owner that goes on with the loop has to set it
      // back to idle.
      confirm = QV_MENU_CONFIRM_REQUESTED;
    }
    event = MenuWindowEvent::Confirm;
  } else if (newly(buttons, previous, qv::PAD_BACK)) {
    menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
    event = MenuWindowEvent::Back;
  } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_WINDOW)) {
    if (*row >= 0 && *row < rows) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      cursor = *row;
    }
  }
  // Drawing comes after the input, so the frame already shows the moved cursor or the highlight.
  draw();
  menu_present_frame();
  previous = buttons;
  return event;
}

// Gives the highlight a frame of its own, then takes the released state as the new starting point
// for the next pass.
void MenuWindowLoop::settle(const std::function<void()>& draw) {
  menu_frame_begin();
  draw();
  menu_present_frame();
  previous = qv::host_wait_buttons_released(menu_panel::ALL_BUTTONS);
}
