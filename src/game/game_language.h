// src/game/game_language.h: the language in which game text is shown while playing.
#pragma once

// While the compare action is held, shows the other language's text and graphics.
void game_update_language_comparison();  // trampoline
void qv_game_game_update_language_comparison();
