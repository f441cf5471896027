// generated/trampolines_menu_prompts.cpp: trampolines of the menus opened from play.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_prompts.h"

QV_TRAMPOLINE(QvMenuResult, menu_confirm_pickup, (QvObjectId item), (item))
QV_TRAMPOLINE(void, menu_open_shop, (std::uint8_t bank), (bank))
QV_TRAMPOLINE(void, menu_save_confirm, (), ())
