// src/game/effect_update.cpp: one step of the current effect record by its kind.
#include "src/game/effect_update.h"

// For now: no kind takes a step yet.
void qv_game_effect_update_dispatch() {}
