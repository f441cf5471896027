// generated/trampolines_menu_resources.cpp: trampolines of the menu resources' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_resources.h"

QV_TRAMPOLINE(void, menu_resources_reload, (), ())
QV_TRAMPOLINE(void, item_load_database, (), ())
