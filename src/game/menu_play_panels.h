// src/game/menu_play_panels.h: the panels drawn over play: pickup feed and message reading.
#pragma once
#include <cstdint>

void menu_draw_pickup_feed();  // trampoline
void qv_game_menu_draw_pickup_feed();
void menu_draw_message_reading();  // trampoline
void qv_game_menu_draw_message_reading();
// Hands the pad to the open message box for one update.
void menu_message_box_input(std::uint32_t input, std::uint32_t previous);  // trampoline
void qv_game_menu_message_box_input(std::uint32_t input, std::uint32_t previous);
