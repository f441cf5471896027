// src/game/menu_title.cpp: the title menu drawn in the game's menu style over the title scene.
#include "src/game/menu_title.h"

// For now: draws nothing and reports the main title, so the title scene shows its full logo.
bool qv_game_menu_title_draw() { return true; }
