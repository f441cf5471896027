// src/game/menu_panels.h: the panels the root menu and a save point open: status and drop, magic and
// equipment, system, save and config, the map viewer, the settings pages and the item preview.
#pragma once
#include <cstdint>

#include "src/game/menu_root.h"

void menu_draw_status_summary();  // trampoline
void qv_game_menu_draw_status_summary();
void menu_status_panel();  // trampoline
void qv_game_menu_status_panel();
void menu_drop_item_panel();  // trampoline
void qv_game_menu_drop_item_panel();
// True when a spell was chosen (the root menu then closes).
bool menu_magic_panel();  // trampoline
bool qv_game_menu_magic_panel();
void menu_equipment_root();  // trampoline
void qv_game_menu_equipment_root();
// GameLoaded after a load, else Close.
QvMenuAction menu_system_panel();  // trampoline
QvMenuAction qv_game_menu_system_panel();
// 0 after a save, -1 when the player leaves.
std::int32_t menu_save_panel();  // trampoline
std::int32_t qv_game_menu_save_panel();
void menu_config_panel();  // trampoline
void qv_game_menu_config_panel();
void menu_map_viewer(std::uint8_t item);  // trampoline
void qv_game_menu_map_viewer(std::uint8_t item);
// The settings pages of the port in the menu's style: 0 the settings, 1 the multiplayer pages.
void menu_settings_panel(std::int32_t pages);
// The rotating model beside an item list, with the item's name and count.
void menu_item_model_preview(std::uint8_t item);  // trampoline
void qv_game_menu_item_model_preview(std::uint8_t item);
