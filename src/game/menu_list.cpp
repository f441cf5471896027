// src/game/menu_list.cpp: the game menus' shared services: frames begun and presented, windows,
// scrolling item lists with their yes/no question, two-option prompts and the item previews.
#include "src/game/menu_list.h"

#include "port/platform/menu_pointer.h"
#include "port/platform/pad_word.h"
#include "src/game/display.h"
#include "src/game/play_picture.h"
#include "src/game/render.h"

namespace {
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;

bool newly(std::uint32_t buttons, std::uint32_t previous, std::uint16_t bit) {
  return (buttons & bit) != 0 && (previous & bit) == 0;
}

// The list's question: the preview beside the list and the two answers.
void draw_list_question(const QvMenuList* list, std::int32_t preview, std::uint8_t item, std::uint8_t bank,
                        std::int32_t trade, const MenuChoiceLabel answers[2], std::int32_t choice,
                        std::int32_t confirm) {
  if (preview != 0) menu_draw_item_detail(item, bank, trade);
  menu_list_render(list);
  menu_draw_two_option(&answers[0], &answers[1], choice, confirm);
}

std::int16_t first_answer_label(std::int32_t kind) {
  switch (kind) {
    case 0: return 4;  // Use
    case 1: return 5;  // Drop
    case 2: return 2;  // Yes
    case 3: return 6;  // Buy
    case 4: return 7;  // Sell
    default: return 8;  // Equip
  }
}
}  // namespace

// For now: begins the host's frame; the menu's backdrop is not drawn yet.
void qv_game_menu_frame_begin() {
  display_begin_frame(&game_graphics_runtime.display_state);
  qv::host_menu_frame_begin();
}

void qv_game_menu_present_frame() {
  display_present_frame(&game_graphics_runtime.display_state);
  qv::host_menu_frame_shown();
}

// For now: the window's rows are not drawn yet.
void qv_game_menu_draw_window(std::int32_t, std::int32_t, std::int32_t selected, std::int32_t) {
  qv::host_menu_widget(QV_MENU_WIDGET_WINDOW, selected);
}

// For now: the two answers are not drawn yet.
void menu_draw_two_option(const MenuChoiceLabel*, const MenuChoiceLabel*, std::int32_t choice, std::int32_t) {
  qv::host_menu_widget(QV_MENU_WIDGET_TWO_OPTION, choice);
}

// For now: no model is loaded for the previews; every item counts as loaded.
std::int32_t qv_game_menu_load_item_model(std::uint8_t) { return 0; }

// For now: no model was loaded, so none is released.
void qv_game_menu_release_item_model() {}

// For now: the item's detail window is not drawn yet.
void qv_game_menu_draw_item_detail(std::uint8_t, std::uint8_t, std::int32_t) {}

// For now: the found item's preview is not drawn yet.
void qv_game_menu_draw_pickup_preview(std::uint8_t) {}

void menu_list_init(QvMenuList* list, std::int32_t kind, std::int32_t row) {
  list->title_position = {12, 19};
  list->title_window = kind;
  list->title_row = row;
  list->list_x = 22;
  list->list_y = 38;
  list->entry_count = 0;
  list->visible_rows = 11;
  list->scroll_offset = list->selected_index = list->cursor_row = 0;
}

// For now: the list's rows and box are not drawn; only the pointer's rows are started.
void menu_list_render(const QvMenuList* list) { qv::host_menu_widget(QV_MENU_WIDGET_LIST, list->cursor_row); }

bool menu_list_handle_navigation(QvMenuList* list, std::uint32_t buttons, std::uint32_t previous) {
  QvMenuList& l = *list;
  if (newly(buttons, previous, qv::PAD_FORWARD)) {
    menu_play_input_sound(MENU_SOUND_CURSOR);
    if (l.selected_index > 0) {
      --l.selected_index;
      if (l.cursor_row > 0) --l.cursor_row;
      else --l.scroll_offset;
    } else {
      l.selected_index = static_cast<std::uint8_t>(l.entry_count - 1);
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
    l.selected_index = static_cast<std::uint8_t>(*row + l.scroll_offset);
    return true;
  }
  return false;
}

std::int32_t menu_list_confirm(QvMenuList* list, std::int32_t kind, std::int32_t preview, std::uint8_t item,
                               std::uint8_t bank, std::int32_t trade) {
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  const MenuChoiceLabel answers[2] = {{{96, 185}, {first_answer_label(kind), 0}}, {{96, 205}, {1, 0}}};
  std::int32_t choice = 0, confirm = QV_MENU_CONFIRM_IDLE;
  menu_frame_begin();
  draw_list_question(list, preview, item, bank, trade, answers, choice, confirm);
  menu_present_frame();
  std::int32_t answer = 1;  // none yet
  while (answer == 1) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    if (newly(buttons, previous, qv::PAD_FORWARD) || newly(buttons, previous, qv::PAD_BACKWARD)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      choice ^= 1;
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      confirm = QV_MENU_CONFIRM_REQUESTED;
      answer = choice == 0 ? 0 : -1;
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      answer = -1;
    } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_TWO_OPTION)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      choice = *row != 0 ? 1 : 0;
    }
    previous = buttons;
    draw_list_question(list, preview, item, bank, trade, answers, choice, confirm);
    menu_present_frame();
  }
  menu_frame_begin();
  draw_list_question(list, preview, item, bank, trade, answers, choice, confirm);
  menu_present_frame();
  qv::host_wait_buttons_released(ALL_BUTTONS);
  return answer;
}
