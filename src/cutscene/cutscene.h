// src/cutscene/cutscene.h: the intro, ending and title cutscenes.
#pragma once
#include <cstdint>

enum Cutscene : std::int32_t { Intro = 0, Ending = 1, Title = 2 };

void cutscene_play(Cutscene cutscene);  // trampoline
void qv_game_cutscene_play(Cutscene cutscene);
