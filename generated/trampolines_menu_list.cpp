// generated/trampolines_menu_list.cpp: trampolines of the menu windows and lists.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_list.h"

QV_TRAMPOLINE(void, menu_draw_window,
              (std::int32_t kind, std::int32_t rows, std::int32_t selected, std::int32_t confirm),
              (kind, rows, selected, confirm))
QV_TRAMPOLINE(void, menu_draw_item_detail, (std::uint8_t item, std::uint8_t bank, std::int32_t trade),
              (item, bank, trade))
