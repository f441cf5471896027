// generated/trampolines_equipment.cpp: trampolines of the equipment tables' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/items/equipment.h"

QV_TRAMPOLINE(int, fixed6_ratio_step, (int a, int b), (a, b))
