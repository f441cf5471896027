// tests/game/items/shop_test.cpp: shop sessions buying and selling against gold, a list whose model does
// not load, and the pickup prompt, driven by scripted pad presses.
#include "src/game/items/shop.h"

#include <cstring>

#include <gtest/gtest.h>

#include "port/platform/input/pad_word.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_prompts.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "tests/support/menu_host.h"

namespace {
constexpr std::uint8_t BANK_1 = QV_ITEM_STOCK_FIRST_SHOP, BANK_2 = QV_ITEM_STOCK_SECOND_SHOP;

void set_prices(std::uint16_t (&prices)[QV_ITEM_PRICE_SHOPS], std::uint16_t first, std::uint16_t second) {
  prices[0] = first;
  prices[1] = second;
}

class Shops : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(item_stock, 0, sizeof item_stock);
    std::memset(item_buy_prices, 0, sizeof item_buy_prices);
    std::memset(item_sell_prices, 0, sizeof item_sell_prices);
    player_state.gold = 0;
    QvPlayerState& p = player_state;
    for (QvObjectId* worn :
         {&p.equipped_weapon_id, &p.equipped_head_armor_id, &p.equipped_body_armor_id,
          &p.equipped_shield_id, &p.equipped_arm_armor_id, &p.equipped_leg_armor_id,
          &p.equipped_accessory_id}) {
      *worn = QV_OBJECT_NONE;
    }
  }
  static void script(const char* input) { qvtest::MenuHost::script(input); }
  static std::uint8_t& carried(int item) { return item_stock[QV_ITEM_STOCK_PLAYER][item]; }

  qvtest::MenuHost host;
};

// Root: read 0 waits, read 1 confirms "buy"; the list waits at 2 and 3, read 4 confirms the first
// entry, the question waits at 5 and takes read 6; the list ends at 8; read 9 backs out of the shop.
constexpr const char* BUY_FIRST_ENTRY = "1:confirm:1,4:confirm:1,6:confirm:1,9:back:1";

TEST_F(Shops, BuyingTakesThePriceOfItsBankOnlyWhenTheGoldIsThere) {
  struct Case {
    std::uint8_t bank;
    std::uint32_t gold;
    bool bought;
  };
  const Case cases[] = {{BANK_1, 120, true}, {BANK_1, 119, false}, {BANK_2, 300, true}, {BANK_2, 299, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bank " << int{c.bank} << " gold " << c.gold);
    std::memset(item_stock, 0, sizeof item_stock);
    item_stock[c.bank][43] = 5;
    set_prices(item_buy_prices[43], 120, 300);
    player_state.gold = c.gold;
    // Refused: the confirm at read 4 asks nothing, read 5 leaves the list, read 7 the shop.
    script(c.bought ? BUY_FIRST_ENTRY : "1:confirm:1,4:confirm:1,5:back:1,7:back:1");
    menu_open_shop(c.bank);
    EXPECT_EQ(player_state.gold, c.bought ? 0u : c.gold);
    EXPECT_EQ(carried(43), c.bought ? 1 : 0);
    EXPECT_EQ(item_stock[c.bank][43], 5);  // only the gold cross is used up
    EXPECT_EQ(qv::host_screen(), qv::GameScreen::World);
    EXPECT_EQ(qv::host_input_context(), qv::InputContext::Opening);
  }
}

TEST_F(Shops, AModelThatDoesNotLoadEndsTheListAfterShowingItsFrame) {
  item_stock[BANK_1][43] = 1;
  item_stock[BANK_1][44] = 1;
  const std::uint64_t size = item_model_files[44].size;
  item_model_files[44].size = 0;  // the second entry's model is missing
  // Read 4 moves to the second entry, whose model does not load: the list ends; back from read 5
  // leaves the shop.
  script("1:confirm:1,4:down:1,5:back:3");
  game_graphics_runtime.display_state.buffer_index = QV_DISPLAY_BUFFER_FIRST;
  const std::size_t frames = host.frames().size();
  menu_open_shop(BANK_1);
  item_model_files[44].size = size;
  EXPECT_EQ(carried(44), 0);
  // Every frame begun was shown: the display buffer flipped once per presented frame.
  EXPECT_EQ(game_graphics_runtime.display_state.buffer_index,
            (host.frames().size() - frames) % 2 == 0 ? QV_DISPLAY_BUFFER_FIRST
                                                     : QV_DISPLAY_BUFFER_SECOND);
}

TEST_F(Shops, TheGoldCrossIsUsedUpAndItemsCarriedNinetyNineTimesAreNotOffered) {
  item_stock[BANK_1][43] = 1;
  carried(43) = 99;  // would be the first entry
  item_stock[BANK_1][QV_ITEM_GOLD_CROSS] = 1;
  set_prices(item_buy_prices[QV_ITEM_GOLD_CROSS], 500, 0);
  player_state.gold = 800;
  // Then a second visit of the buy list (confirm at 10) finds it empty: read 13 leaves it, 15 the shop.
  script("1:confirm:1,4:confirm:1,6:confirm:1,10:confirm:1,13:back:1,15:back:1");
  menu_open_shop(BANK_1);
  EXPECT_EQ(carried(QV_ITEM_GOLD_CROSS), 1);
  EXPECT_EQ(item_stock[BANK_1][QV_ITEM_GOLD_CROSS], 0);
  EXPECT_EQ(carried(43), 99);
  EXPECT_EQ(player_state.gold, 300u);
}

TEST_F(Shops, SellingKeepsTheOnlyCopyOfWhatIsWorn) {
  carried(3) = 1;
  carried(10) = 2;
  player_state.equipped_weapon_id = static_cast<QvObjectId>(3);
  player_state.equipped_shield_id = static_cast<QvObjectId>(10);
  set_prices(item_sell_prices[3], 70, 75);
  set_prices(item_sell_prices[10], 40, 45);
  player_state.gold = 5;
  // Down to "sell" at 1, confirm at 2; the list's first entry is sold (confirm at 5, yes at 7 after the
  // waits); "sell" again at 10: with only worn copies left the list is empty and read 13 leaves it;
  // read 15 leaves the shop.
  script("1:down:1,2:confirm:1,5:confirm:1,7:confirm:1,10:confirm:1,13:back:1,15:back:1");
  menu_open_shop(BANK_2);
  EXPECT_EQ(carried(10), 1);
  EXPECT_EQ(carried(3), 1);
  EXPECT_EQ(player_state.gold, 50u);
}

TEST_F(Shops, PickupAsksBeforeTakingAndRefusesTheHundredth) {
  struct Case {
    const char* input;
    std::uint8_t before;
    QvMenuResult result;
    std::uint8_t after;
  };
  const Case cases[] = {
      {"1:confirm:1", 0, QV_MENU_RESULT_ACCEPTED, 1},
      {"1:confirm:1", 98, QV_MENU_RESULT_ACCEPTED, 99},
      {"1:confirm:1", 99, QV_MENU_RESULT_STACK_FULL, 99},
      {"1:down:1,3:confirm:1", 4, QV_MENU_RESULT_DECLINED, 4},
      {"1:up:1,2:down:1,3:confirm:1", 4, QV_MENU_RESULT_ACCEPTED, 5},
      {"1:back:1", 4, QV_MENU_RESULT_DECLINED, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    carried(20) = c.before;
    script(c.input);
    EXPECT_EQ(menu_confirm_pickup(QvObjectId{20}), c.result);
    EXPECT_EQ(carried(20), c.after);
    EXPECT_EQ(qv::host_input_context(), qv::InputContext::Opening);
  }
}

TEST_F(Shops, PricesOfTheTwoBanks) {
  set_prices(item_buy_prices[7], 0x1234, 0xABCD);
  EXPECT_EQ(shop_item_price(item_buy_prices, 7, BANK_1), 0x1234);
  EXPECT_EQ(shop_item_price(item_buy_prices, 7, BANK_2), 0xABCD);
  // The price tables hold the game's 80 items: a mod's item has no price, and its detail shows none.
  EXPECT_EQ(shop_item_price(item_buy_prices, 80, BANK_1), 0);
  EXPECT_EQ(shop_item_price(item_sell_prices, 200, BANK_2), 0);
  auto price_shown = [&](std::uint8_t item) {
    bool shown = false;
    const auto detail = [&] {
      menu_draw_item_detail(static_cast<QvObjectId>(item), static_cast<QvItemStockBank>(BANK_1), QV_TRADE_BUY);
    };
    for (const qv::DrawFace& face : host.faces_of(detail)) {
      shown |= face.vertices[0].screen_x == 200 && face.vertices[0].screen_y == 54;
    }
    return shown;
  };
  EXPECT_TRUE(price_shown(7));
  EXPECT_FALSE(price_shown(80));
  EXPECT_FALSE(price_shown(200));
}
}  // namespace
