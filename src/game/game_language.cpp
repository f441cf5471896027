// src/game/game_language.cpp: the language in which game text is shown while playing.
#include "src/game/game_language.h"

// For now: game text always shows in the game language.
void qv_game_game_update_language_comparison() {}
