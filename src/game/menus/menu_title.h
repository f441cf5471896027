// src/game/menus/menu_title.h: the title menu drawn in the game's menu style over the title scene.
#pragma once

// True while the main title (no page heading) is shown.
bool menu_title_draw();  // trampoline
bool qv_game_menu_title_draw();
