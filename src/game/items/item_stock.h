// src/game/items/item_stock.h: the counts of what the player carries and what the two shops sell.
#pragma once
#include <cstdint>

constexpr int QV_ITEM_STOCK_BANKS = 3;
constexpr int QV_ITEM_STOCK_BANK_ENTRIES = 255;  // one count per item id

enum QvItemStockBank : std::uint8_t {
  QV_ITEM_STOCK_PLAYER = 0,
  QV_ITEM_STOCK_FIRST_SHOP = 1,
  QV_ITEM_STOCK_SECOND_SHOP = 2,
};

// Bank-major: item_stock[bank][item]. The player bank holds at most 99 of an item; in a shop bank
// a non-zero count puts the item on sale. Saved whole with a game.
extern std::uint8_t item_stock[QV_ITEM_STOCK_BANKS][QV_ITEM_STOCK_BANK_ENTRIES];
static_assert(sizeof(item_stock) == 765);
