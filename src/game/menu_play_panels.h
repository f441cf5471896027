// src/game/menu_play_panels.h: the panels drawn over play: pickup feed and message reading.
#pragma once

void menu_draw_pickup_feed();  // trampoline
void qv_game_menu_draw_pickup_feed();
void menu_draw_message_reading();  // trampoline
void qv_game_menu_draw_message_reading();
