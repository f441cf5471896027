// src/game/menus/menu_settings_panel.cpp: the port's settings pages as a menu screen in the look of the
// game's windows, driven by the pad, the menu pointer and page swipes, with the keep-or-put-back
// question on leaving with edits.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "port/ext/options/settings_page.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/session/game_language.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_panel_support.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_root.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/menus/menu_text.h"
#include "src/game/render/play_picture.h"

namespace {
using menu_panel::ALL_BUTTONS;

// These two bits of the pad word turn a page; when both are newly pressed in one frame, the
// previous page wins.
constexpr std::uint32_t PREVIOUS_PAGE = 0x4;
constexpr std::uint32_t NEXT_PAGE = 0x8;
constexpr float DIMMED = 0.45f;

// One row as it is drawn. An empty value leaves out the value box, which is how the question's two
// answers use it; enabled only sets the text brightness here.
struct SettingsRowText {
  std::string label;
  std::string value;
  bool enabled;
};

// Picks both the input handler and the drawing for a frame. Question is entered from Page by Back
// with edits pending, and Back there returns to Page.
enum class Mode { Page, Question };

// Narrows both coordinates to 16 bits, so callers must keep them within that range.
MenuPoint at(int x, int y) { return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

int advances(const std::vector<MenuTextGlyph>& glyphs) {
  int sum = 0;
  for (const MenuTextGlyph& g : glyphs) sum += g.advance;
  return sum;
}

void draw_text(const std::string& text, int x, int y, float brightness, qv::Language language) {
  std::vector<MenuTextGlyph> glyphs;
  menu_spell_onto(glyphs, text, language);
  menu_draw_text(glyphs, at(x, y), brightness, QV_MENU_DEPTH_TEXT);
}

// Draws a whole screen for both modes. The offset slides the title, rows and pointer areas
// sideways together, so touch areas stay under the picture during a swipe.
void settings_draw(const std::string& title, int page, int pages, const std::vector<SettingsRowText>& rows,
                   int selected, int offset, qv::Language language) {
  const QvMenuAssets& assets = menu_resources().assets;
  const int w = assets.row_background.width, h = assets.row_background.height;
  const MenuPoint title_box = at(offset + 12, 19);
  menu_blit_sprite_translucent(&assets.row_background, &title_box);
  draw_text(title, offset + 14, 19, 1.0f, language);
  if (pages > 1) {
    std::vector<MenuTextGlyph> counter;
    menu_spell_onto(counter, std::to_string(page) + "/" + std::to_string(pages), language);
    // Right-aligned in the title box: the box is drawn 4 pixels left of its point, from offset + 8
    // to offset + 8 + w, and the counter ends 6 pixels inside that edge.
    menu_draw_text(counter, at(offset + w + 2 - menu_text_width(counter), 19), 1.0f, QV_MENU_DEPTH_TEXT);
  }
  qv::host_menu_widget(QV_MENU_WIDGET_WINDOW, selected);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const SettingsRowText& row = rows[static_cast<std::size_t>(i)];
    // Rows are 22 pixels apart from y 41, so row 0 is at 41, row 1 at 63 and row 2 at 85.
    const int x = offset + 26, y = 41 + 22 * i;
    std::vector<MenuTextGlyph> label;
    menu_spell_onto(label, row.label, language);
    // Label advances of 150 ask for a box of 160. The max below keeps the box at least as wide as
    // the sprite, so short labels share one width.
    const int label_box = label.empty() ? 12 : advances(label) + 10;
    // The reported area runs from offset + 22 to offset + 286, so pointing at the value picks the
    // row as well as pointing at the label.
    const bool held = qv::host_menu_row(i, x - 4, y - 3, 264, h);
    menu_blit_box_translucent(held ? assets.row_confirmed_background : assets.row_background, at(x, y),
                              std::max(w, label_box), QV_MENU_DEPTH_SPRITE);
    if (i == selected) {
      const MenuPoint cursor = at(x, y);
      menu_blit_sprite(&assets.selection_cursor, &cursor);
    }
    const float brightness = row.enabled ? 1.0f : DIMMED;
    menu_draw_text(label, at(x + 2, y), brightness, QV_MENU_DEPTH_TEXT);
    if (row.value.empty()) continue;
    menu_blit_box_translucent(i == selected ? assets.option_highlight : assets.option_background,
                              at(offset + 180, y), 110, QV_MENU_DEPTH_SPRITE);
    std::vector<MenuTextGlyph> value;
    menu_spell_onto(value, row.value, language);
    // Centres the value: advances of 40 give (112 - 40) / 2 = 36, so the text starts at offset +
    // 212. A value wider than 112 gives a negative result and starts further left.
    const int centring = value.empty() ? 55 : (112 - advances(value)) / 2;
    menu_draw_text(value, at(offset + 176 + centring, y), brightness, QV_MENU_DEPTH_TEXT);
  }
  menu_enqueue_background();
}

// The view is fetched after the frame's input was handled, so a step or row move shows in the same
// frame. With no row marked selected, the cursor falls on row 0.
void settings_draw_page(qv::Language language) {
  const qv::SettingsPageView view = qv::settings_page_view(language);
  std::vector<SettingsRowText> rows;
  int selected = 0;
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    rows.push_back({view.rows[i].label, view.rows[i].value, view.rows[i].enabled});
    if (view.rows[i].selected) selected = static_cast<int>(i);
  }
  qv::host_menu_pages(view.pages);
  settings_draw(view.title, view.page, view.pages, rows, selected, qv::host_menu_page_offset_px(), language);
}

// The order of the two rows is fixed by settings_question_input: choice 0 saves, choice 1
// discards. The offset is 0 because the question takes no swipes.
void settings_draw_question(int choice, qv::Language language) {
  const qv::SettingsPageView view = qv::settings_page_view(language);
  const std::vector<SettingsRowText> rows = {{qv::settings_page_save_text(language), "", true},
                                             {qv::settings_page_discard_text(language), "", true}};
  settings_draw(view.title, view.page, view.pages, rows, choice, 0, language);
}

// The step happens while the sound is being chosen: a step that reports false gets the cancel
// sound.
void step_with_cue(int delta) {
  menu_play_input_sound(qv::settings_page_step(delta) ? MENU_SOUND_CONFIRM : MENU_SOUND_CANCEL_OR_ERROR);
}

// The page mode's input; true when the pages close after this frame.
bool settings_page_input(std::uint32_t pressed, Mode& mode, int& choice) {
  // One action per frame, the first match winning. Swipes and the pointer are looked at when none
  // of the buttons above them is newly pressed.
  if ((pressed & qv::PAD_FORWARD) != 0) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    qv::settings_page_move_row(-1);
  } else if ((pressed & qv::PAD_BACKWARD) != 0) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    qv::settings_page_move_row(1);
  } else if ((pressed & (PREVIOUS_PAGE | NEXT_PAGE)) != 0) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    qv::settings_page_move_page((pressed & PREVIOUS_PAGE) != 0 ? -1 : 1);
  } else if ((pressed & qv::PAD_TURN_LEFT) != 0) {
    step_with_cue(-1);
  } else if ((pressed & (qv::PAD_TURN_RIGHT | qv::PAD_CONFIRM)) != 0) {
    step_with_cue(1);
  } else if ((pressed & qv::PAD_BACK) != 0) {
    menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
    // Without edits the pages close at once. Otherwise the question opens on Save, even if an
    // earlier visit was left on the other answer.
    if (!qv::settings_page_changed()) return true;
    mode = Mode::Question;
    choice = 0;
  } else if (const int swipe = qv::host_menu_swiped_page(); swipe != 0) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    qv::settings_page_move_page(swipe);
  } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_WINDOW)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    // Pointing moves the selection and does not step the value; that takes a button.
    qv::settings_page_select_row(*row);
  }
  return false;
}

// The question's input; true when the pages close after this frame.
bool settings_question_input(std::uint32_t pressed, Mode& mode, int& choice) {
  if ((pressed & (qv::PAD_FORWARD | qv::PAD_BACKWARD)) != 0) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    // With two answers both directions swap them: 0 becomes 1 and 1 becomes 0.
    choice = 1 - choice;
  } else if ((pressed & qv::PAD_CONFIRM) != 0) {
    menu_play_input_sound(MENU_SOUND_CONFIRM);
    if (choice == 1) qv::settings_page_discard();
    else qv::settings_page_save();
    return true;
  } else if ((pressed & qv::PAD_BACK) != 0) {
    menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
    // The edits are neither saved nor dropped, so the player goes on where the page was left.
    mode = Mode::Page;
  } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_WINDOW)) {
    // Other rows are ignored: choice must stay 0 or 1 for the swap above, and a settings page may
    // have more rows than the question.
    if (*row == 0 || *row == 1) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      choice = *row;
    }
  }
  return false;
}
}  // namespace

// Runs until the pages close. The wait at the start keeps the press that opened the panel from
// acting on it, and the wait at the end keeps the closing press from the caller.
void menu_settings_panel(qv::SettingsPages pages) {
  qv::settings_page_open(pages);
  qv::host_wait_buttons_released(ALL_BUTTONS);
  Mode mode = Mode::Page;
  int choice = 0;
  std::uint32_t previous = 0;
  for (bool ending = false; !ending;) {
    const qv::Language language = game_text_language();
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    // Keeps the bits that went down since the last frame: 0x5 after 0x4 leaves 0x1, so a held
    // button acts once.
    const std::uint32_t pressed = buttons & ~previous;
    previous = buttons;
    // Input comes before drawing, so a change of mode is drawn in the same frame, and the closing
    // frame is still drawn and presented.
    ending = mode == Mode::Page ? settings_page_input(pressed, mode, choice)
                                : settings_question_input(pressed, mode, choice);
    if (mode == Mode::Page) settings_draw_page(language);
    else settings_draw_question(choice, language);
    menu_present_frame();
  }
  qv::host_wait_buttons_released(ALL_BUTTONS);
}
