// generated/trampolines_effect_update.cpp: trampolines of the effect update's hookable functions.
#include "generated/hook_list.h"
#include "src/game/effect_update.h"

QV_TRAMPOLINE(void, effect_update_dispatch, (), ())
