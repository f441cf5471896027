// src/game/menu_panels.cpp: the panels the root menu and a save point open: status and drop, magic and
// equipment, system, save and config, the map viewer, the settings pages and the item preview.
#include "src/game/menu_panels.h"

#include <functional>

#include "port/ext/mod_content.h"
#include "port/platform/pad_word.h"
#include "src/game/item_stock.h"
#include "src/game/menu_list.h"
#include "src/game/menu_runtime.h"
#include "src/game/menu_text.h"
#include "src/game/play_picture.h"
#include "src/game/player.h"

namespace {
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;

MenuGlyphString glyphs_at(int x, int y, std::initializer_list<std::uint16_t> codes) {
  MenuGlyphString s{};
  s.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  for (std::uint16_t& code : s.glyphs.codes) code = QV_MENU_GLYPH_END;
  int i = 0;
  for (const std::uint16_t code : codes) s.glyphs.codes[i++] = code;
  return s;
}

MenuGlyphString label_at(int x, int y, MenuLabel label) {
  MenuGlyphString s{};
  s.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  s.glyphs = menu_label(label);
  return s;
}

// A number in `places` with blanks in front, drawn with the number atlas.
void draw_value(int x, int y, std::int32_t value, int places) {
  std::int16_t codes[QV_MENU_GLYPHS + 1];
  menu_format_number(value, places, QV_FORMAT_PAD_SPACES, std::span<std::int16_t>(codes, places + 1));
  MenuGlyphString s{};
  s.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  for (std::uint16_t& code : s.glyphs.codes) code = QV_MENU_GLYPH_END;
  for (int i = 0; i < places; ++i) s.glyphs.codes[i] = static_cast<std::uint16_t>(codes[i]);
  menu_draw_number(&menu_resources().assets.number_atlas, &s);
}

void draw_caption(const MenuGlyphString& caption) {
  menu_draw_string(&menu_resources().assets.glyph_atlas, &caption);
}

// For now: a panel that the next menus build shows its frame until back.
void stand_in_panel(const std::function<void()>& draw) {
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  for (;;) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    const bool back = (buttons & qv::PAD_BACK) != 0 && (previous & qv::PAD_BACK) == 0;
    previous = buttons;
    draw();
    menu_present_frame();
    if (back) break;
  }
  menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
  qv::host_wait_buttons_released(ALL_BUTTONS);
}

void stand_in_window(QvMenuWindowKind kind, int rows) {
  stand_in_panel([&] { menu_draw_window(kind, rows, 0, QV_MENU_CONFIRM_IDLE); });
}

void stand_in_list(QvMenuWindowKind kind, int row) {
  QvMenuList list{};
  menu_list_init(&list, kind, row);
  stand_in_panel([&] { menu_list_render(&list); });
}
}  // namespace

// For now: the class title and the status marks are not drawn.
void qv_game_menu_draw_status_summary() {
  const QvPlayerState& p = player_state;
  auto row_y = [](int k) { return 36 + 23 * k; };
  draw_caption(glyphs_at(181, row_y(0), {0x82, 0x83, 0x84}));
  draw_value(251, row_y(0), p.experience, 6);
  draw_caption(label_at(181, row_y(1), MenuLabel::HeaderLevel));
  draw_value(251, row_y(1), p.progress_state.level, 6);
  draw_caption(glyphs_at(181, row_y(2), {0x07, 0x28, 0x0C}));
  draw_caption(glyphs_at(181, row_y(3), {0xCC, 0xCD}));
  draw_value(251, row_y(3), p.progress_state.current_floor, 6);
  draw_caption(glyphs_at(181, row_y(4), {0xF0, 0xF2}));
  MenuGlyphString hp = glyphs_at(230, row_y(4), {});
  menu_draw_vital_fraction(hp, p.vitals.current_hp, p.vitals.maximum_hp, 0);
  draw_caption(glyphs_at(181, row_y(5), {0xF1, 0xF2}));
  MenuGlyphString mp = glyphs_at(230, row_y(5), {});
  menu_draw_vital_fraction(mp, p.vitals.current_mp, p.vitals.maximum_mp, 0);
  draw_caption(glyphs_at(181, row_y(6), {0x85, 0x86}));
  draw_caption(label_at(181, row_y(7), MenuLabel::HeaderGold));
  draw_value(251, row_y(7), static_cast<std::int32_t>(p.gold), 6);
}

// For now: the status summary stands in for the status page.
void qv_game_menu_status_panel() {
  stand_in_panel([] {
    menu_draw_status_summary();
    menu_draw_window_backdrop();
  });
}

// For now: an empty drop list that closes on back.
void qv_game_menu_drop_item_panel() { stand_in_list(QV_MENU_WINDOW_ROOT, 4); }

// For now: an empty spell list that closes on back; no spell is chosen.
bool qv_game_menu_magic_panel() {
  stand_in_list(QV_MENU_WINDOW_ROOT, 1);
  return false;
}

// For now: the equipment window that closes on back.
void qv_game_menu_equipment_root() { stand_in_window(QV_MENU_WINDOW_EQUIPMENT, 9); }

// For now: the system window that closes on back; nothing is loaded.
QvMenuAction qv_game_menu_system_panel() {
  stand_in_window(QV_MENU_WINDOW_SYSTEM, 2);
  return QvMenuAction::Close;
}

// For now: the save window that closes on back; nothing is saved.
std::int32_t qv_game_menu_save_panel() {
  stand_in_window(QV_MENU_WINDOW_SAVE, 4);
  return -1;
}

// For now: the config window that closes on back; nothing changes.
void qv_game_menu_config_panel() { stand_in_window(QV_MENU_WINDOW_CONFIG, 6); }

// For now: the menu's backdrop stands in for the floor map until back.
void qv_game_menu_map_viewer(std::uint8_t) { stand_in_panel([] { menu_draw_window_backdrop(); }); }

// For now: an empty list box stands in for the settings pages until back.
void menu_settings_panel(std::int32_t) {
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_ROOT, 0);
  list.title_position.x = 0;
  stand_in_panel([&] { menu_list_render(&list); });
}

// For now: no stat comparison is drawn beside the model.
void qv_game_menu_item_model_preview(std::uint8_t item) {
  if (item == 255) return;
  qv::host_menu_preview_item(item, 72);
  menu_turn_preview_model(560, 140, 1500);

  const MenuPoint name_at{174, 36};
  if (!menu_draw_extra_item_name(item, name_at)) {
    MenuGlyphString name{};
    name.position = name_at;
    for (std::uint16_t& code : name.glyphs.codes) code = QV_MENU_GLYPH_END;
    if (item < QV_MENU_ITEM_COUNT) name.glyphs = menu_resources().items[item];
    draw_caption(name);
  }
  draw_caption(glyphs_at(230, 54, {0xCA, 0xCB}));
  const int count = qv::extra_item_is(item) && item < 160 ? 1 : item_stock[QV_ITEM_STOCK_PLAYER][item];
  MenuGlyphString digits = glyphs_at(279, 54, {});
  digits.glyphs.codes[0] = static_cast<std::uint16_t>(count > 9 ? count / 10 % 10 : QV_MENU_DIGIT_BLANK);
  digits.glyphs.codes[1] = static_cast<std::uint16_t>(count % 10);
  menu_draw_number(&menu_resources().assets.number_atlas, &digits);
}
