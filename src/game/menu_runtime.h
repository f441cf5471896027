// src/game/menu_runtime.h: the game menu's state between its screens: the message picture.
#pragma once

constexpr int QV_MENU_PICTURE_NAME_BYTES = 32;

// The name (under "QV/") of the message picture the menu shows, empty when none.
extern char menu_message_picture[QV_MENU_PICTURE_NAME_BYTES];

// Loads a picture of the game-text language as the menu's message picture; true when the file
// could not be loaded (nothing changes then).
bool menu_load_image(const char* name);
void menu_runtime_reset_module_state();
