// generated/trampolines_shop.cpp: trampolines of the shops' and the pickup prompt's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/items/shop.h"

QV_TRAMPOLINE(void, shop_menu_root, (QvItemStockBank bank), (bank))
QV_TRAMPOLINE(QvMenuResult, item_pickup_confirm, (QvObjectId item), (item))
