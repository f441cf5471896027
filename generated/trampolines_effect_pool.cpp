// generated/trampolines_effect_pool.cpp: trampolines of the effect pool's hookable functions.
#include "generated/hook_list.h"
#include "src/game/effect_pool.h"

QV_TRAMPOLINE(void, effect_pool_reset, (), ())
