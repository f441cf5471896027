// src/game/menus/menu_list.cpp: the scrolling item lists: their moves, their drawing, the question asked over
// them and the names of extra items.
#include "src/game/menus/menu_list.h"

#include <string>

#include "port/ext/mods/mod_content.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/render/play_picture.h"

namespace {
// Runs the scrolling lists and the two-answer question laid over them. A caller fills a list, then
// in its own frame loop passes the pad state to the navigation, which moves the selection, and has
// the list drawn from the same record. Drawing also registers the filled rows with the pointer,
// and a later navigation pass reads back the row that was picked. On a confirm the caller hands
// over to the question, which runs frames of its own until it is answered. Button tests compare
// this read with the previous one, so callers must carry that value along.
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;

// True on the pass where the bit goes down and false while it is held, so a held button acts once.
bool newly(std::uint32_t buttons, std::uint32_t previous, std::uint16_t bit) {
  return (buttons & bit) != 0 && (previous & bit) == 0;
}

}  // namespace

// The branches form one chain, so a pass does one thing even when several buttons go down
// together, and a move comes first. Back answers 1 without touching the choice, so the cursor
// stays where it was on the closing frame. A pointed row moves the choice but leaves the question
// open.
std::int32_t menu_two_option_pass(std::uint32_t buttons, std::uint32_t previous, std::int32_t& choice,
                                  QvMenuConfirmState& confirm) {
  if (newly(buttons, previous, qv::PAD_FORWARD) || newly(buttons, previous, qv::PAD_BACKWARD)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    // With two options both directions lead to the other one, so 0 and 1 simply swap.
    choice ^= 1;
  } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
    menu_play_input_sound(MENU_SOUND_CONFIRM);
    confirm = QV_MENU_CONFIRM_REQUESTED;
    return choice;
  } else if (newly(buttons, previous, qv::PAD_BACK)) {
    menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
    return 1;
  } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_TWO_OPTION)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    choice = *row != 0 ? 1 : 0;
  }
  return MENU_TWO_OPTION_PENDING;
}

namespace {
// The list's question: the preview beside the list and the two answers.
void draw_list_question(const QvMenuList* list, std::int32_t preview, std::uint8_t item, std::uint8_t bank,
                        std::int32_t trade, const MenuChoiceLabel answers[2], std::int32_t choice,
                        std::int32_t confirm) {
  // A preview value that is neither the model nor the spell kind falls to the shop detail.
  if (preview == QV_MENU_PREVIEW_MODEL) menu_item_model_preview(static_cast<QvObjectId>(item));
  else if (preview != QV_MENU_PREVIEW_SPELL)
    menu_draw_item_detail(static_cast<QvObjectId>(item), static_cast<QvItemStockBank>(bank),
                          static_cast<QvTradeMode>(trade));
  else if (item != 255) menu_add_magic_artwork_quad();
  menu_list_render(list);
  menu_draw_two_option(&answers[0], &answers[1], choice, confirm);
}

// A kind outside 0 to 4 gives Equip; the equipment lists pass 5.
MenuLabel first_answer_label(std::int32_t kind) {
  switch (kind) {
    case 0: return MenuLabel::Use;
    case 1: return MenuLabel::Drop;
    case 2: return MenuLabel::Yes;
    case 3: return MenuLabel::Buy;
    case 4: return MenuLabel::Sell;
    default: return MenuLabel::Equip;
  }
}

MenuLabel second_answer_label(std::int32_t kind) { return kind == 2 ? MenuLabel::No : MenuLabel::Cancel; }

// The texture area has the same size as the area on screen, so tiles are drawn unscaled.
void list_tile(const MenuTileSprite& tile, int x, int y) {
  const float grey[3] = {0.75f, 0.75f, 0.75f};
  menu_textured_quad(tile.material, x, y, x + tile.width, y + tile.height, tile.u, tile.v, tile.u + tile.width,
                     tile.v + tile.height, grey, true, QV_MENU_DEPTH_SPRITE);
}

// The fixed text of an entry: "none" for 255, else the name row of an item below 80 or of a spell.
void draw_entry_name(std::uint8_t id, bool spell, MenuPoint at) {
  MenuGlyphString name{};
  name.position = at;
  for (std::int16_t& code : name.glyphs.codes) code = QV_MENU_GLYPH_END;
  if (id == 255) {
    const bool english = game_text_language() == qv::Language::English;
    const std::int16_t none[3] = {static_cast<std::int16_t>(english ? 0x00FF : 0x0059),
                                  static_cast<std::int16_t>(english ? 0x414E : 0x104C),
                                  static_cast<std::int16_t>(english ? 0x414F : 0x004C)};
    for (int i = 0; i < 3; ++i) name.glyphs.codes[i] = none[i];
  } else if (spell && id < QV_MENU_MAGIC_COUNT) {
    name.glyphs = menu_resources().magic[id];
  } else if (!spell && id < QV_MENU_ITEM_COUNT) {
    name.glyphs = menu_resources().items[id];
  } else {
    // An id past its table has no fixed text, so the row is left without a name.
    return;
  }
  menu_draw_string(&menu_resources().assets.glyph_atlas, &name);
}
}  // namespace

// Leaves the entries and counts alone: the caller sets the entries and entry_count before the
// first move or render. The row is stored unchecked, because menu_list_render tests it before
// using it as an index.
void menu_list_init(QvMenuList* list, std::int32_t kind, std::int32_t row) {
  list->title_position = {12, 19};
  list->title_window = static_cast<QvMenuWindowKind>(kind);
  list->title_row = row;
  list->list_x = 22;
  list->list_y = 38;
  list->entry_count = 0;
  list->visible_rows = 11;
  list->scroll_offset = list->selected_index = list->cursor_row = 0;
}

void menu_list_render(const QvMenuList* list) {
  const QvMenuList& l = *list;
  const QvMenuResources& resources = menu_resources();
  const QvMenuAssets& assets = resources.assets;
  qv::host_menu_widget(QV_MENU_WIDGET_LIST, l.cursor_row);
  if (l.title_position.x != 0) {
    menu_blit_sprite_translucent(&assets.row_background, &l.title_position);
    if (l.title_window >= 0 && l.title_window < QV_MENU_WINDOW_COUNT && l.title_row >= 0 &&
        l.title_row < QV_MENU_WINDOW_ROWS) {
      MenuGlyphString title = resources.windows[l.title_window].rows[l.title_row];
      title.position = l.title_position;
      menu_draw_string(&assets.glyph_atlas, &title);
    }
  }
  const MenuTileSprite& middle = assets.list_tiles[1];
  // Rows are registered for the pointer just where the list has entries, so the empty part of a
  // short list offers nothing to pick. With the box at y 38 the rows start at 41 and go down by
  // 12, which puts the eleventh at 161.
  for (int i = 0; i < l.visible_rows && i < l.entry_count; ++i) {
    const int y = l.list_y + 3 + 12 * i;
    const int entry = l.scroll_offset + i;
    qv::host_menu_row(i, l.list_x, y, middle.width, middle.height);
    const MenuPoint at{static_cast<std::int16_t>(l.list_x + 3), static_cast<std::int16_t>(y)};
    const bool spells = std::holds_alternative<std::span<const QvEffectKind>>(l.entries);
    const std::uint8_t id = std::visit(
        [&](const auto& ids) -> std::uint8_t {
          // entry_count and the span are set separately, so an index past the span reads as 255
          // instead of running off its end.
          return static_cast<std::size_t>(entry) < ids.size() ? ids[static_cast<std::size_t>(entry)] : 255;
        },
        l.entries);
    // Spell numbers overlap item ids, so a list of spells skips the item lookup. For items an
    // extra name comes first and the fixed table serves the rest.
    if (spells || !menu_draw_extra_item_name(id, at)) draw_entry_name(id, spells, at);
    if (!l.counts.empty()) {
      const int count = static_cast<std::size_t>(entry) < l.counts.size() ? l.counts[entry] : 0;
      MenuGlyphString digits{};
      digits.position = {static_cast<std::int16_t>(l.list_x + 113), static_cast<std::int16_t>(y + 1)};
      for (std::int16_t& code : digits.glyphs.codes) code = QV_MENU_GLYPH_END;
      // Two digits fit: 7 is a blank and 7, and 105 would show as 05.
      digits.glyphs.codes[0] = static_cast<std::int16_t>(count > 9 ? count / 10 % 10 : QV_MENU_DIGIT_BLANK);
      digits.glyphs.codes[1] = static_cast<std::int16_t>(count % 10);
      menu_draw_number(&assets.number_atlas, &digits);
    }
  }
  list_tile(assets.list_tiles[0], l.list_x, l.list_y);
  // The frame covers all visible rows, filled or not, and the cursor's row takes tile 3 in place
  // of tile 1.
  for (int i = 0; i < l.visible_rows; ++i) {
    list_tile(assets.list_tiles[i == l.cursor_row ? 3 : 1], l.list_x, l.list_y + 3 + 12 * i);
  }
  list_tile(assets.list_tiles[2], l.list_x, l.list_y + 3 + 12 * l.visible_rows);
  menu_draw_window_backdrop();
}

bool menu_draw_extra_item_name(std::uint8_t item, MenuPoint point) {
  // 255 is the "none" entry and not an item to look up; false tells the caller to draw its own
  // text.
  if (item == 255) return false;
  const qv::Language language = game_text_language();
  const std::string name = qv::extra_item_name(item, language);
  if (name.empty()) return false;
  menu_draw_text(menu_spell_item_name(name, language), point, 1.0f, QV_MENU_DEPTH_TEXT);
  return true;
}

// Keeps selected_index equal to scroll_offset plus cursor_row. The list must not be empty, since
// entry_count - 1 would be stored as 255; the panels test for that before calling. True also comes
// back when a list of one entry wraps onto itself.
bool menu_list_handle_navigation(QvMenuList* list, std::uint32_t buttons, std::uint32_t previous) {
  QvMenuList& l = *list;
  if (newly(buttons, previous, qv::PAD_FORWARD)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    if (l.selected_index > 0) {
      --l.selected_index;
      // The cursor is on the top row with entries still above it, so the offset is at least 1 and
      // can go down.
      if (l.cursor_row > 0) --l.cursor_row;
      else --l.scroll_offset;
    } else {
      l.selected_index = static_cast<std::uint8_t>(l.entry_count - 1);
      // Wraps to the last entry. With 15 entries in 11 rows the offset becomes 4 and the row 10,
      // which is entry 14; with 5 entries nothing scrolls and the row is 4.
      if (l.entry_count >= l.visible_rows) {
        l.scroll_offset = static_cast<std::uint8_t>(l.entry_count - l.visible_rows);
        l.cursor_row = static_cast<std::uint8_t>(l.visible_rows - 1);
      } else {
        l.scroll_offset = 0;
        l.cursor_row = static_cast<std::uint8_t>(l.entry_count - 1);
      }
    }
    return true;
  }
  if (newly(buttons, previous, qv::PAD_BACKWARD)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    if (l.selected_index + 1 < l.entry_count) {
      ++l.selected_index;
      // On the bottom row the list moves under the cursor; above it the cursor moves and the list
      // stays.
      if (l.cursor_row + 1 == l.visible_rows) ++l.scroll_offset;
      else ++l.cursor_row;
    } else {
      l.scroll_offset = l.selected_index = l.cursor_row = 0;
    }
    return true;
  }
  if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_LIST)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    l.cursor_row = static_cast<std::uint8_t>(*row);
    // The pointer reports a row on screen, so row 3 at offset 4 selects entry 7.
    l.selected_index = static_cast<std::uint8_t>(*row + l.scroll_offset);
    return true;
  }
  return false;
}

std::int32_t menu_list_confirm(QvMenuList* list, std::int32_t kind, std::int32_t preview, std::uint8_t item,
                               std::uint8_t bank, std::int32_t trade) {
  // The confirm press that opened the question must be let go first, so that it does not answer it
  // as well.
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  const MenuChoiceLabel answers[2] = {{{96, 185}, first_answer_label(kind)}, {{96, 205}, second_answer_label(kind)}};
  menu_frame_begin();
  draw_list_question(list, preview, item, bank, trade, answers, 0, QV_MENU_CONFIRM_IDLE);
  menu_present_frame();
  const std::int32_t answer = menu_two_option_run(previous, [&](std::int32_t choice, QvMenuConfirmState confirm) {
    draw_list_question(list, preview, item, bank, trade, answers, choice, confirm);
  });
  return answer == 0 ? 0 : -1;
}
