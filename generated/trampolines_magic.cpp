// generated/trampolines_magic.cpp: trampolines of the magic casting's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/items/magic.h"

QV_TRAMPOLINE(void, magic_cast, (), ())
