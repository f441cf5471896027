// tests/game/session/game_test_switches_test.cpp: the items QV_TEST_GIVE puts into the player's pack.
#include "src/game/session/game_test_switches.h"

#include <cstring>

#include <gtest/gtest.h>

#include "src/game/items/item_stock.h"

namespace {
TEST(TestGive, ListedItemsRaiseThePlayersStock) {
  struct Case {
    const char* list;
    std::vector<int> raised;
  };
  // Entries are read as leading numbers: an empty entry or one starting with a letter counts as 0,
  // " +9z" as 9, and a trailing comma adds nothing. Ids that are no items, such as 90, -3 and 255,
  // are skipped.
  const Case cases[] = {
      {"12,170,90", {12, 170}}, {"5,,6", {5, 0, 6}},   {"5,", {5}},       {"x7", {0}},
      {"-3,255", {}},           {" +9z,79", {9, 79}}, {"160,254", {160, 254}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::memset(item_stock, 0, sizeof item_stock);
    game_test_give(c.list);
    int raised = 0;
    for (int id : c.raised) EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][id], 1) << id;
    // The sum over the whole bank shows that no unlisted item was raised.
    for (int id = 0; id < QV_ITEM_STOCK_BANK_ENTRIES; ++id) raised += item_stock[QV_ITEM_STOCK_PLAYER][id];
    EXPECT_EQ(raised, static_cast<int>(c.raised.size()));
  }
  std::memset(item_stock, 0, sizeof item_stock);
  game_test_give(nullptr);
  game_test_give("99999999999999999999");  // no wrap into a listed id
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][0], 0);
}
}  // namespace
