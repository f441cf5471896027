// generated/trampolines_menu_title.cpp: trampolines of the title menu drawing's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/menus/menu_title.h"

QV_TRAMPOLINE(bool, menu_title_draw, (), ())
