// src/game/menu_prompts.cpp: the game menus opened from play: the pickup prompt, the shop and the
// save menu of a save point.
#include "src/game/menu_prompts.h"

#include "src/game/item_stock.h"

// For now: takes the item without asking: one more in the player's bank, or STACK_FULL at 99.
QvMenuResult qv_game_menu_confirm_pickup(std::uint8_t item) {
  if (item >= QV_ITEM_STOCK_BANK_ENTRIES) return QV_MENU_RESULT_DECLINED;
  std::uint8_t& count = item_stock[QV_ITEM_STOCK_PLAYER][item];
  if (count >= 99) return QV_MENU_RESULT_STACK_FULL;
  ++count;
  return QV_MENU_RESULT_ACCEPTED;
}

// For now: the shop stays closed, as when a mod keeps it closed.
void qv_game_menu_open_shop(std::uint8_t) {}

// For now: no save menu opens; the save point has already filed the floor.
void qv_game_menu_save_confirm() {}
