// generated/trampolines_player_update.cpp: trampolines of the player update's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/player/player_update.h"

QV_TRAMPOLINE(void, player_update, (), ())
