// src/game/menus/menu_list.h: the scrolling item lists with their question, the menu windows and the
// two-option prompts, each registering its rows with the menu pointer.
#pragma once
#include <cstdint>
#include <span>
#include <variant>

#include "port/platform/input/pad_word.h"
#include "src/game/items/item_stock.h"
#include "src/game/items/magic.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/menus/menu_text.h"

enum QvMenuWindowKind : std::int32_t {
  QV_MENU_WINDOW_ROOT = 0,
  QV_MENU_WINDOW_EQUIPMENT = 1,
  QV_MENU_WINDOW_SYSTEM = 2,
  QV_MENU_WINDOW_SAVE_LOAD = 3,
  QV_MENU_WINDOW_SAVE = 4,
  QV_MENU_WINDOW_LOAD = 5,
  QV_MENU_WINDOW_CONFIG = 6,
  QV_MENU_WINDOW_SHOP = 7,
};

enum QvMenuConfirmState : std::int32_t {
  QV_MENU_CONFIRM_IDLE = 0,
  QV_MENU_CONFIRM_REQUESTED = 1,  // the row or option was confirmed; drawn highlighted
};

enum QvTradeMode : std::int32_t {
  QV_TRADE_NONE = -1,
  QV_TRADE_BUY = 0,
  QV_TRADE_SELL = 1,
};

// What a list's question shows beside the list.
enum QvMenuPreviewKind : std::int32_t {
  QV_MENU_PREVIEW_MODEL = 0,   // the item's turning model
  QV_MENU_PREVIEW_DETAIL = 1,  // the shop's detail
  QV_MENU_PREVIEW_SPELL = 2,   // the spell's artwork (none for 255)
};

// The widgets whose rows the mouse and touch pointer can pick.
constexpr std::uint32_t QV_MENU_WIDGET_WINDOW = 0;
constexpr std::uint32_t QV_MENU_WIDGET_LIST = 1;
constexpr std::uint32_t QV_MENU_WIDGET_TWO_OPTION = 2;

struct MenuChoiceLabel {
  MenuPoint position;  // where the option's label starts
  MenuLabel label;
};
static_assert(sizeof(MenuChoiceLabel) == 8);

struct QvMenuList {
  MenuPoint title_position;  // x 0: no title
  QvMenuWindowKind title_window;
  std::int32_t title_row;
  std::uint8_t list_x, list_y;
  std::uint8_t entry_count;
  std::uint8_t visible_rows;
  std::uint8_t scroll_offset;
  std::uint8_t selected_index;  // scroll_offset + cursor_row
  std::uint8_t cursor_row;
  // Item ids (QvObjectId) or spells, owned by the caller; a list of spells shows the spells' names.
  std::variant<std::span<const std::uint8_t>, std::span<const QvEffectKind>> entries;
  std::span<const std::uint8_t> counts;   // one per entry; drawn when not empty
};

// Rows 0 to 10 (more are drawn as 10); a selected row outside them selects none; a kind outside
// 0 to 7 draws nothing.
void menu_draw_window(QvMenuWindowKind kind, std::int32_t rows, std::int32_t selected,
                      QvMenuConfirmState confirm);  // trampoline
void qv_game_menu_draw_window(QvMenuWindowKind kind, std::int32_t rows, std::int32_t selected,
                              QvMenuConfirmState confirm);
constexpr std::int32_t MENU_TWO_OPTION_PENDING = -1;
// One frame of a two-option question: forward or backward flips `choice` and a pointed answer picks
// it (cursor sound); confirm (confirm sound, `confirm` set) answers `choice`, back (cancel sound)
// answers the second option. Returns the answer (0 first, 1 second) or MENU_TWO_OPTION_PENDING.
std::int32_t menu_two_option_pass(std::uint32_t buttons, std::uint32_t previous, std::int32_t& choice,
                                  QvMenuConfirmState& confirm);
// Runs a two-option question until it is answered: each frame passes the pad to
// menu_two_option_pass, hands the answer to `answered` on the frame it comes, then draws with
// `draw(choice, confirm)` and presents; one more frame shows the answer, then every button is let
// go. Returns the answer (0 first, 1 second).
template <typename Draw, typename Answered>
std::int32_t menu_two_option_run(std::uint32_t previous, Draw&& draw, Answered&& answered) {
  std::int32_t choice = 0;
  QvMenuConfirmState confirm = QV_MENU_CONFIRM_IDLE;
  std::int32_t answer = MENU_TWO_OPTION_PENDING;
  while (answer == MENU_TWO_OPTION_PENDING) {
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    answer = menu_two_option_pass(buttons, previous, choice, confirm);
    if (answer != MENU_TWO_OPTION_PENDING) answered(answer);
    previous = buttons;
    draw(choice, confirm);
    menu_present_frame();
  }
  menu_frame_begin();
  draw(choice, confirm);
  menu_present_frame();
  qv::host_wait_buttons_released(0xFFFFFFFFu);
  return answer;
}
template <typename Draw>
std::int32_t menu_two_option_run(std::uint32_t previous, Draw&& draw) {
  return menu_two_option_run(previous, draw, [](std::int32_t) {});
}
// Two labelled options with the cursor on the first (choice 0) or the second.
void menu_draw_two_option(const MenuChoiceLabel* first, const MenuChoiceLabel* second, std::int32_t choice,
                          std::int32_t confirm);
void menu_draw_item_detail(QvObjectId item, QvItemStockBank bank, QvTradeMode trade);  // trampoline
void qv_game_menu_draw_item_detail(QvObjectId item, QvItemStockBank bank, QvTradeMode trade);

// Title (12, 19) from the window's row, box at (22, 38), 11 rows, empty and at the top.
void menu_list_init(QvMenuList* list, std::int32_t kind, std::int32_t row);
void menu_list_render(const QvMenuList* list);
// One pad read's up, down or pointed row, with the cursor sound; true when the selection moved.
bool menu_list_handle_navigation(QvMenuList* list, std::uint32_t buttons, std::uint32_t previous);
// Asks the kind's question over the selected item; 0 for the first answer, -1 for the second or back.
std::int32_t menu_list_confirm(QvMenuList* list, std::int32_t kind, std::int32_t preview, std::uint8_t item,
                               std::uint8_t bank, std::int32_t trade);
// Draws the name of the message stone or a mod item; false when it drew nothing.
bool menu_draw_extra_item_name(std::uint8_t item, MenuPoint point);
