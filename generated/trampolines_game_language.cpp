// generated/trampolines_game_language.cpp: trampolines of the game-language functions.
#include "generated/hook_trampoline.h"
#include "src/game/session/game_language.h"

QV_TRAMPOLINE(void, game_update_language_comparison, (), ())
QV_TRAMPOLINE(bool, game_apply_language, (), ())
QV_TRAMPOLINE(bool, menu_title_prepare, (), ())
