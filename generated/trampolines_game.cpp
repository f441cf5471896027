// generated/trampolines_game.cpp: trampolines of the play session's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/session/game.h"

QV_TRAMPOLINE(GameResult, game_play, (), ())
QV_TRAMPOLINE(void, game_main_loop, (), ())
QV_TRAMPOLINE(void, game_shutdown, (), ())
