// src/game/menus/menu_prompts.h: the game menus opened from play: the pickup prompt, the shop and the
// save menu of a save point.
#pragma once
#include <cstdint>

#include "src/game/map/object_id.h"

enum QvMenuResult : std::int32_t {
  QV_MENU_RESULT_PENDING = -99,
  QV_MENU_RESULT_CANCELLED = -1,
  QV_MENU_RESULT_ACCEPTED = 0,
  QV_MENU_RESULT_DECLINED = 1,
  QV_MENU_RESULT_STACK_FULL = 2,
};

// Asks whether to take the item; ACCEPTED (taken), DECLINED or STACK_FULL.
QvMenuResult menu_confirm_pickup(QvObjectId item);  // trampoline
QvMenuResult qv_game_menu_confirm_pickup(QvObjectId item);
// Runs the shop of the stock bank (1 or 2) until the player leaves it.
void menu_open_shop(std::uint8_t bank);  // trampoline
void qv_game_menu_open_shop(std::uint8_t bank);
// The save menu of a save point; returns when it closes.
void menu_save_confirm();  // trampoline
void qv_game_menu_save_confirm();
