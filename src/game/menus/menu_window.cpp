// src/game/menus/menu_window.cpp: the menu windows (titled columns of rows with their backgrounds, cursor and
// held row) and the two-option prompts, each registering its rows with the menu pointer.
#include <algorithm>
#include <string>

#include "port/ext/options/settings_page.h"
#include "port/platform/input/menu_pointer.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_list.h"

namespace {
// Draws the menu windows and two-option prompts from glyph strings, registering each row with the
// menu pointer while drawing. What the pointer reports as held counts at once in the same frame: a
// held row looks confirmed, and in a prompt it also takes the cursor. Window rows normally use the
// glyph strings of the window's layout, but a few are replaced by labels or spelled text in the
// current text language, so those follow a language change on the next draw.
MenuGlyphString label_string(MenuLabel label, int x, int y) {
  MenuGlyphString s{};
  s.position = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  s.glyphs = menu_label(label);
  return s;
}

void draw_spelled(const std::string& text, int x, int y) {
  const MenuPoint at{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  menu_draw_text(menu_spell(text, game_text_language()), at, 1.0f, QV_MENU_DEPTH_TEXT);
}
}  // namespace

void qv_game_menu_draw_window(QvMenuWindowKind kind, std::int32_t rows, std::int32_t selected,
                              QvMenuConfirmState confirm) {
  // Mods may call this with any numbers: only the eight window kinds and their ten rows exist.
  if (kind < QV_MENU_WINDOW_ROOT || kind > QV_MENU_WINDOW_SHOP) return;
  rows = std::clamp(rows, 0, QV_MENU_WINDOW_ROWS);
  qv::host_menu_widget(QV_MENU_WIDGET_WINDOW, selected);
  const QvMenuResources& resources = menu_resources();
  const QvMenuAssets& assets = resources.assets;
  const MenuWindowLayout& layout = resources.windows[kind];
  // A title position with x 0 marks a window without a title.
  if (layout.title.position.x != 0) {
    menu_blit_sprite_translucent(&assets.row_background, &layout.title.position);
    menu_draw_string(&assets.glyph_atlas, &layout.title);
  }
  for (int i = 0; i < rows; ++i) {
    const MenuGlyphString& row = layout.rows[i];
    const int x = row.position.x, y = row.position.y;
    // Called on its own line and not inside the condition below, so that a row already confirmed
    // is still registered with the pointer.
    const bool held = qv::host_menu_row(i, x - 4, y - 3, assets.row_background.width, assets.row_background.height);
    const bool confirmed = held || (i == selected && confirm == QV_MENU_CONFIRM_REQUESTED);
    menu_blit_sprite_translucent(confirmed ? &assets.row_confirmed_background : &assets.row_background,
                                 &row.position);
    if (i == selected) menu_blit_sprite(&assets.selection_cursor, &row.position);
    const qv::Language language = game_text_language();
    // This row is shown as two columns, the label at the row's own x and the language name at 180.
    if (kind == QV_MENU_WINDOW_CONFIG && i == 4) {
      const MenuGlyphString name = label_string(MenuLabel::Language, x, y);
      const MenuGlyphString value = label_string(MenuLabel::LanguageName, 180, y);
      menu_draw_string(&assets.glyph_atlas, &name);
      menu_draw_string(&assets.glyph_atlas, &value);
    } else if (kind == QV_MENU_WINDOW_ROOT && i == 7) {
      // This text is spelled at run time and not stored in the layout, so it goes through the text
      // path, 3 pixels right of the row's position.
      draw_spelled(qv::settings_page_entry_text(language), x + 3, y);
    } else if (kind == QV_MENU_WINDOW_ROOT && i == 8 && rows == 10) {
      // Index 8 takes this text only in the ten-row form of the window; with nine rows it keeps
      // the layout's own string.
      draw_spelled(qv::settings_page_multiplayer_entry_text(language), x + 3, y);
    } else {
      menu_draw_string(&assets.glyph_atlas, &row);
    }
  }
  if (kind != QV_MENU_WINDOW_CONFIG) menu_draw_window_backdrop();
}

// Both labels must be valid pointers. A choice of 0 is the first option and any other value the
// second.
void menu_draw_two_option(const MenuChoiceLabel* first, const MenuChoiceLabel* second, std::int32_t choice,
                          std::int32_t confirm) {
  const QvMenuAssets& assets = menu_resources().assets;
  qv::host_menu_widget(QV_MENU_WIDGET_TWO_OPTION, choice);
  const MenuSpriteDef& box = assets.option_background;
  const bool held_first = qv::host_menu_row(0, first->position.x - 4, first->position.y - 3, box.width, box.height);
  // Both areas are registered before either result is used, so holding the first option does not
  // leave the second without its area.
  const bool held_second =
      qv::host_menu_row(1, second->position.x - 4, second->position.y - 3, box.width, box.height);
  bool on_first = choice == 0;
  bool highlighted = confirm == QV_MENU_CONFIRM_REQUESTED;
  // A held option overrides the choice passed in: with choice 1 and the first option held, cursor
  // and highlight go to the first. If both are held, the first wins.
  if (held_first || held_second) {
    on_first = held_first;
    highlighted = true;
  }
  const MenuChoiceLabel* options[2] = {first, second};
  menu_blit_sprite(&assets.selection_cursor, &options[on_first ? 0 : 1]->position);
  for (int i = 0; i < 2; ++i) {
    const bool under_cursor = (i == 0) == on_first;
    // Without a confirm request or a held option both boxes stay plain, and the cursor alone shows
    // the choice.
    menu_blit_sprite_translucent(under_cursor && highlighted ? &assets.option_highlight : &assets.option_background,
                                 &options[i]->position);
  }
  for (const MenuChoiceLabel* option : options) {
    const MenuGlyphString label = label_string(option->label, option->position.x, option->position.y);
    menu_draw_string(&assets.glyph_atlas, &label);
  }
}
