// src/game/items/item_stock.cpp: the counts of what the player carries and what the two shops sell.
#include "src/game/items/item_stock.h"

std::uint8_t item_stock[QV_ITEM_STOCK_BANKS][QV_ITEM_STOCK_BANK_ENTRIES];
