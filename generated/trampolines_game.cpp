// generated/trampolines_game.cpp: trampolines of the play session's hookable functions.
#include "generated/hook_list.h"
#include "src/game/game.h"

QV_TRAMPOLINE(GameResult, game_play, (), ())
