// src/game/menu_play_panels.cpp: the panels drawn over play: pickup feed and message reading.
#include "src/game/menu_play_panels.h"

// For now: no pickup feed is drawn yet.
void qv_game_menu_draw_pickup_feed() {}
// For now: no message box is drawn yet.
void qv_game_menu_draw_message_reading() {}
// For now: without a message board no box is open, so no key is handed over.
void qv_game_menu_message_box_input(std::uint32_t, std::uint32_t) {}
