// generated/trampolines_world_update.cpp: trampolines of the world update's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/session/world_update.h"

QV_TRAMPOLINE(void, game_world_update_while_held, (), ())
QV_TRAMPOLINE(void, game_world_update, (), ())
