// src/cutscene/cutscene.cpp: the intro, ending and title cutscenes.
#include "src/cutscene/cutscene.h"

// For now: every cutscene ends at once.
void qv_game_cutscene_play(Cutscene) {}
