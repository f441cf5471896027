// src/game/items/shop.h: the two shops (buy, sell or leave, one item per visit of a list against the
// player's gold) and the yes/no prompt for an item found in the world.
#pragma once
#include <cstdint>

#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_prompts.h"

constexpr std::uint8_t QV_SHOP_VISIBLE_ROWS = 9;

// The price of an item in a shop bank (1 or 2): element 0 of its prices for bank 1, else element 1.
std::uint16_t shop_item_price(const std::uint16_t (*prices)[QV_ITEM_PRICE_SHOPS], std::uint8_t item, std::uint8_t bank);

// Runs a shop of the stock bank (1 or 2) until the player leaves it.
void shop_menu_root(QvItemStockBank bank);  // trampoline
void qv_game_shop_menu_root(QvItemStockBank bank);
void shop_menu_buy(std::uint8_t bank);
void shop_menu_sell(std::uint8_t bank);
// ACCEPTED (one more carried), DECLINED, or STACK_FULL when the player already carries 99.
QvMenuResult item_pickup_confirm(QvObjectId item);  // trampoline
QvMenuResult qv_game_item_pickup_confirm(QvObjectId item);
