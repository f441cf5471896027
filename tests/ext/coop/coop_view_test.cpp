// tests/ext/coop/coop_view_test.cpp: the co-op session's JSON view (the pack's members, what the others
// wear, the room's revive wait) and the kinds of forged message it knows.
#include "port/ext/coop/coop_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "port/ext/coop/coop_state.h"
#include "src/game/items/item_stock.h"

namespace {
// The session and the player's item stock are globals, so both are reset before and after each
// test to keep one test's values out of the next.
class CoopView : public testing::Test {
 protected:
  void SetUp() override {
    qv::ext::coop = qv::ext::Coop{};
    std::fill_n(item_stock[QV_ITEM_STOCK_PLAYER], 255, 0);
  }
  void TearDown() override {
    qv::ext::coop = qv::ext::Coop{};
    std::fill_n(item_stock[QV_ITEM_STOCK_PLAYER], 255, 0);
  }
  static bool has(const std::string& json, const std::string& member) {
    return json.find(member) != std::string::npos;
  }
};

TEST_F(CoopView, AGuestSeesOnlyItsPacksItemsAndWhatTheOthersOfTheLastPackWearInItsRoomsWait) {
  item_stock[QV_ITEM_STOCK_PLAYER][3] = 2;
  item_stock[QV_ITEM_STOCK_PLAYER][10] = 1;
  item_stock[QV_ITEM_STOCK_PLAYER][90] = 7;  // past the pack's 80 items
  qv::ext::Coop& coop = qv::ext::coop;
  coop.role = qv::ext::COOP_ROLE_GUEST;
  coop.own_id = 7;
  coop.own_profile = {"ANNA", 3, 1, 0};
  qv::ext::CoopWorn sword = qv::ext::COOP_NOTHING_WORN;
  sword[0] = 5;
  // Id 7 equals own_id, so only player 8 counts as another wearer.
  coop.guest.players = {{7, qv::ext::COOP_NOTHING_WORN, 0, 0}, {8, sword, 0, 0}};

  std::string json = qv::ext::coop_json();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with these members, in this order.
  EXPECT_EQ(
      json.rfind(R"("role":"guest","inPlay":false,"name":"ANNA","colour":3,"helmet":1,"symbol":0,)",
                 0),
      0u)
      << json;
  // The closing brace right after item 10 proves that item 90 and the items with a zero count are
  // left out.
  EXPECT_TRUE(has(json, R"("pack":{"3":2,"10":1},)")) << json;
  EXPECT_TRUE(has(json, R"("othersWear":[[5,255,255,255,255,255,255]],)")) << json;
  EXPECT_TRUE(has(json, R"("reviveWaitS":30,)")) << json;  // before the room's rules arrive
  coop.guest.rules = qv::ext::CoopRules{20, 60};
  // The string is a copy, so it must be built again to show the new rules; the 60 comes from their
  // second value.
  json = qv::ext::coop_json();
  EXPECT_TRUE(has(json, R"("reviveWaitS":60,)")) << json;
  EXPECT_TRUE(has(json, R"("refused":{)")) << json;
}

TEST_F(CoopView, AnyKindButTheSevenIsRefused) {
  // The capital in "Pose", the trailing space in "pose " and the empty string must each be refused
  // as they stand.
  for (const char* kind : {"teapot", "Pose", "snapshot", "messages", "", "pose "}) {
    EXPECT_FALSE(qv::ext::coop_forge(kind)) << kind;
  }
}
}  // namespace
