// generated/trampolines_menu_list.cpp: trampolines of the menu windows and lists.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_list.h"

// Wraps the drawing of menu windows and item details. In the window row, rows and selected are
// neighbours of the same integer type, so the compiler cannot catch a swap, while the enum
// parameters around them are type-checked.
QV_TRAMPOLINE(void, menu_draw_window,
              (QvMenuWindowKind kind, std::int32_t rows, std::int32_t selected, QvMenuConfirmState confirm),
              (kind, rows, selected, confirm))
QV_TRAMPOLINE(void, menu_draw_item_detail, (QvObjectId item, QvItemStockBank bank, QvTradeMode trade),
              (item, bank, trade))
