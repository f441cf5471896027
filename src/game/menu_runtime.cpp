// src/game/menu_runtime.cpp: the game menu's state between its screens: the message picture.
#include "src/game/menu_runtime.h"

#include <cstdio>

#include "src/lib/restore_initial_value.h"

char menu_message_picture[QV_MENU_PICTURE_NAME_BYTES];

// For now: keeps the picture's name as the menu's message picture; nothing is loaded or drawn.
bool menu_load_image(const char* name) {
  std::snprintf(menu_message_picture, sizeof menu_message_picture, "%s", name);
  return false;
}

void menu_runtime_reset_module_state() { qv::restore_initial_value(menu_message_picture); }
