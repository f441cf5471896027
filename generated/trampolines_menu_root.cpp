// generated/trampolines_menu_root.cpp: trampolines of the root menu's module.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_root.h"

QV_TRAMPOLINE(void, menu_enqueue_background, (), ())
