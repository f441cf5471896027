// src/game/menus/menu_item_stats.cpp: the selected item beside a list: its turning model, name and count, the
// shop's price detail, the comparison of the combat values it changes, and the floor map viewer.
#include <cstdio>

#include "port/ext/mods/mod_content.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/input/pad_word.h"
#include "src/game/render/entity_render.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_panel_support.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "src/game/items/shop.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Draws the selected item beside a list and works out how wearing it would change the player's
// combat values. The comparison runs on two copies of the player record, one with the item put in
// its slot, and whether rows come out decides where the model stands. The category kept here picks
// the form: old and new values side by side while an equipment list is open, the item's own gain
// otherwise. The equipment list sets it before its first preview and puts it back afterwards. A
// separate loop shows a floor map until a button is pressed.
QvEquipmentMenuCategory menu_stats_compare = QV_EQUIP_MENU_NONE;

namespace {
using namespace menu_panel;

enum class StatSlot { None, Weapon, Head, Body, Shield, Arm, Leg, Accessory };

// None falls to the accessory field through the default, so callers rule it out before they write
// through the result.
QvObjectId QvPlayerState::*slot_field(StatSlot slot) {
  switch (slot) {
    case StatSlot::Weapon: return &QvPlayerState::equipped_weapon_id;
    case StatSlot::Head: return &QvPlayerState::equipped_head_armor_id;
    case StatSlot::Body: return &QvPlayerState::equipped_body_armor_id;
    case StatSlot::Shield: return &QvPlayerState::equipped_shield_id;
    case StatSlot::Arm: return &QvPlayerState::equipped_arm_armor_id;
    case StatSlot::Leg: return &QvPlayerState::equipped_leg_armor_id;
    default: return &QvPlayerState::equipped_accessory_id;
  }
}

StatSlot slot_of_category(QvEquipmentMenuCategory category) {
  switch (category) {
    case QV_EQUIP_MENU_WEAPON: return StatSlot::Weapon;
    case QV_EQUIP_MENU_SHIELD: return StatSlot::Shield;
    case QV_EQUIP_MENU_HEAD: return StatSlot::Head;
    case QV_EQUIP_MENU_BODY: return StatSlot::Body;
    case QV_EQUIP_MENU_ARM: return StatSlot::Arm;
    case QV_EQUIP_MENU_LEG: return StatSlot::Leg;
    case QV_EQUIP_MENU_ACCESSORY: return StatSlot::Accessory;
    default: return StatSlot::None;
  }
}

// Ids run in unbroken blocks up to 38, so a test needs just the upper end of its block: 20 fails
// the tests for 12 and 18 and lands on Body. Ids 39 to 47 and those past 52 have no slot.
StatSlot slot_of_item(std::uint8_t item) {
  if (item <= 12) return StatSlot::Weapon;
  if (item <= 18) return StatSlot::Head;
  if (item <= 25) return StatSlot::Body;
  if (item <= 31) return StatSlot::Shield;
  if (item <= 34) return StatSlot::Arm;
  if (item <= 38) return StatSlot::Leg;
  if (item >= 48 && item <= 52) return StatSlot::Accessory;
  return StatSlot::None;
}

bool slot_form() { return menu_stats_compare == QV_EQUIP_MENU_WEAPON || (menu_stats_compare >= QV_EQUIP_MENU_SHIELD &&
                                                                         menu_stats_compare <= QV_EQUIP_MENU_ACCESSORY); }

// Rows 0 to 4 are attacks, 5 to 10 defenses, 11 and 12 the two powers; this must follow the order
// in menu_stat_value.
int row_group(int row) { return row < 5 ? 0 : row < 11 ? 1 : 2; }

// The tint is shared with other number drawing, so it goes back to 1 at the end; otherwise the
// next count or price would keep this colour.
void draw_tinted(int x, int y, std::int32_t value, float r, float g, float b) {
  menu_number_tint[0] = r;
  menu_number_tint[1] = g;
  menu_number_tint[2] = b;
  draw_value(x, y, value, 3);
  menu_number_tint[0] = menu_number_tint[1] = menu_number_tint[2] = 1.0f;
}

void draw_model(bool rows_shown) {
  if (rows_shown) menu_turn_preview_model(1624, 600, 2800, 16);
  else menu_turn_preview_model(560, 140, 1500, 16);
}

// An id with neither an extra name nor a place in the item table draws an empty string, because
// the glyph row starts out filled with end codes.
void draw_name(std::uint8_t item) {
  const MenuPoint at{174, 36};
  if (menu_draw_extra_item_name(item, at)) return;
  MenuGlyphString name = glyphs_at(at.x, at.y, {});
  if (item < QV_MENU_ITEM_COUNT) name.glyphs = menu_resources().items[item];
  draw_caption(name);
}

// Two places at most: 7 gives a blank and 7, 42 gives 4 and 2, and 123 loses its hundreds and
// shows 23.
void draw_count(int x, int y, int count) {
  MenuGlyphString digits = glyphs_at(x, y, {});
  digits.glyphs.codes[0] = static_cast<std::int16_t>(count > 9 ? count / 10 % 10 : QV_MENU_DIGIT_BLANK);
  digits.glyphs.codes[1] = static_cast<std::int16_t>(count % 10);
  menu_draw_number(&menu_resources().assets.number_atlas, &digits);
}
}  // namespace

void qv_game_menu_set_equipment_compare(QvEquipmentMenuCategory category) { menu_stats_compare = category; }

// Shortens a caption to two glyphs so it fits before the number at x 206. Leading blanks (0xFF)
// are skipped and a blank after a copied glyph ends the copy, so FF D3 4C becomes D3 4C.
void menu_stats_label(MenuGlyphString& string, const MenuGlyphRow& row) {
  for (std::int16_t& code : string.glyphs.codes) code = QV_MENU_GLYPH_END;
  int copied = 0;
  for (const std::int16_t code : row.codes) {
    if (code == QV_MENU_GLYPH_END || copied == 2) break;
    if (code == 0xFF) {
      if (copied == 0) continue;
      break;
    }
    string.glyphs.codes[copied++] = code;
  }
  draw_caption(string);
}

// Returns whether a row was drawn. y_after is the y below the last row, or the starting y when
// there is none. Three rows from 74 put the heading at 74, the rows at 89, 102 and 115, and
// y_after at 128.
bool menu_draw_item_stats(std::uint8_t item, std::int32_t y, std::int32_t& y_after) {
  y_after = y;
  if (qv::classic_mode) return false;
  QvPlayerState before = player_state, after = player_state;
  const bool by_slot = slot_form();
  const StatSlot slot = by_slot ? slot_of_category(menu_stats_compare) : slot_of_item(item);
  if (!by_slot && (item == 255 || slot == StatSlot::None)) return false;
  // Outside an equipment list the slot is emptied first, so the difference is what the item gives
  // by itself and not against the piece the player wears.
  if (!by_slot) before.*slot_field(slot) = QV_OBJECT_NONE;
  after.*slot_field(slot) = static_cast<QvObjectId>(item);
  player_compute_combat_stats(before);
  player_compute_combat_stats(after);

  const int own_group = slot == StatSlot::Weapon ? 0 : 1;
  bool shown = false;
  for (int row = 0; row < QV_MENU_STAT_ROWS; ++row) {
    const std::int32_t f = menu_stat_value(before, row), g = menu_stat_value(after, row);
    bool show;
    if (by_slot) {
      // Rows of the slot's own group stay as long as either value is not zero, even when nothing
      // changes; other rows appear when the item changes them. A weapon that leaves fire attack at
      // 5 shows 5 and 5, while an unchanged defense stays hidden.
      const bool own = row_group(row) == own_group;
      show = ((slot == StatSlot::Accessory || !own) && f != g) || (own && (f != 0 || g != 0));
    } else {
      show = f != g;
    }
    if (!show) continue;
    // The heading waits for the first row that is shown, so it does not stand alone when no value
    // qualifies.
    if (!shown) {
      draw_caption(label_at(174, y, slot == StatSlot::Weapon ? MenuLabel::Attack : MenuLabel::Defense));
      y += 15;
      shown = true;
    }
    MenuGlyphString caption = glyphs_at(174, y, {});
    menu_stats_label(caption, menu_stat_caption(row));
    if (by_slot) {
      draw_tinted(206, y, f, 0.72f, 0.72f, 0.72f);
      if (g > f) draw_tinted(232, y, g, 0.55f, 1.35f, 0.55f);
      else if (g < f) draw_tinted(232, y, g, 1.45f, 0.5f, 0.45f);
      else draw_tinted(232, y, g, 1.0f, 1.0f, 1.0f);
    } else {
      // Gains are written as the difference: from 10 to 14 gives 4, while a row that falls shows
      // 0.
      draw_value(206, y, g > f ? g - f : 0, 3);
    }
    y += 13;
  }
  y_after = y;
  return shown;
}

void qv_game_menu_item_model_preview(QvObjectId item) {
  std::int32_t y = 72;
  bool shown = false;
  if (!qv::classic_mode && (slot_form() || item <= 38 || (item >= 48 && item <= 52))) {
    shown = menu_draw_item_stats(item, 74, y);
  }
  // The "none" entry has no model, name or count, but in an equipment list the comparison above
  // still shows what taking the piece off changes.
  if (item == 255) return;
  qv::host_menu_preview_item(item, y);
  draw_model(shown);
  draw_name(item);
  draw_caption(glyphs_at(230, 54, {0xCA, 0xCB}));
  const int count = qv::extra_item_is(item) && item < 160 ? 1 : item_stock[QV_ITEM_STOCK_PLAYER][item];
  draw_count(279, 54, count);
}

void qv_game_menu_draw_item_detail(QvObjectId item, QvItemStockBank bank, QvTradeMode trade) {
  if (item == 255) return;
  std::int32_t y = 92;
  const bool shown = menu_draw_item_stats(item, 92, y);
  qv::host_menu_preview_item(item, y);
  draw_model(shown);
  draw_name(item);
  // Prices exist for the game's own items only; mods' items show none.
  if (item < QV_MENU_ITEM_COUNT) {
    const std::uint16_t (*prices)[QV_ITEM_PRICE_SHOPS] = trade == QV_TRADE_SELL ? item_sell_prices : item_buy_prices;
    draw_value(200, 54, shop_item_price(prices, item, bank), 6);
    draw_caption(label_at(242, 54, MenuLabel::PriceUnit));
  }
  draw_caption(glyphs_at(242, 72, {0xCA, 0xCB}));
  draw_count(284, 72, item_stock[QV_ITEM_STOCK_PLAYER][item]);

  const QvMenuResources& resources = menu_resources();
  const MenuGlyphString& row = resources.windows[QV_MENU_WINDOW_SHOP].rows[3];
  menu_blit_sprite_translucent(&resources.assets.row_background, &row.position);
  draw_caption(row);
  draw_value(row.position.x + 28, row.position.y, static_cast<std::int32_t>(player_state.gold), 6);
}

bool menu_map_file_name(std::uint8_t item, std::int32_t floor, char (&name)[9]) {
  // Mods' floors may lie past 9: such a floor has no map file.
  if (floor < 0 || floor > 9) return false;
  // Eight characters and the end mark fill the nine bytes exactly: floor 3 gives MAP/M13. for the
  // watchman's map and MAP/M23. for another item.
  std::snprintf(name, sizeof name, "MAP/M%c%c.", item == QV_ITEM_WATCHMAN_MAP ? '1' : '2', '0' + floor);
  return true;
}

void qv_game_menu_map_viewer(QvObjectId item) {
  char name[9];
  if (!menu_map_file_name(item, player_state.progress_state.current_floor, name)) return;
  QvDisplayState& display = game_graphics_runtime.display_state;
  std::uint64_t size = 0;
  if (resource_file_load_into(display.asset_load_buffer, display.asset_load_capacity, name, &size)) return;
  tim_upload_images(display.asset_load_buffer, size);

  const float color[3] = {0.5f, 0.5f, 0.5f};
  qv::FaceMaterial picture{};
  picture.textured = 1;
  picture.blend = 1;
  picture.source = {960, 256, 0, 501, 0};
  qv::FaceMaterial marker = picture;
  marker.source = {704, 256, 0, 497, 0};
  // Two pixels stand for one map cell and z runs up the screen: cell (10, 20) puts the marker's
  // corner at (78, 176).
  const int x = 2 * player_state.motion_state.map_cell.x + 58, y = 216 - 2 * player_state.motion_state.map_cell.z;
  // Each frame: the marker, the picture and the background; the first read is of the fourth frame.
  auto frame = [&](bool read) {
    menu_frame_begin();
    const std::uint32_t buttons = read ? qv::host_read_buttons() : 0;
    menu_textured_quad(marker, x, y, x + 4, y + 4, 0, 0, 4, 4, color, true, 500);
    menu_textured_quad(picture, 50, 10, 269, 229, 0, 0, 219, 219, color, true, 1000);
    menu_enqueue_background();
    menu_present_frame();
    return buttons;
  };
  for (int i = 0; i < 3; ++i) frame(false);
  // Buttons held since the viewer was opened must be let go first, or the loop below would end on
  // them at once.
  qv::host_wait_buttons_released(ALL_BUTTONS);
  while (frame(true) == 0) {
  }
  qv::host_wait_buttons_released(ALL_BUTTONS);
}

void menu_panels_reset_module_state() { qv::restore_initial_value(menu_stats_compare); }
