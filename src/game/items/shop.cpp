// src/game/items/shop.cpp: the two shops (buy, sell or leave, one item per visit of a list against the
// player's gold) and the yes/no prompt for an item found in the world.
#include "src/game/items/shop.h"

#include <span>

#include "port/ext/coop/coop_pack.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mod_game.h"
#include "port/platform/input/menu_pointer.h"
#include "port/platform/input/pad_word.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_play_panels.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/items/weapon.h"

namespace {
// Runs the shop and pickup menus as loops that draw a frame, present it and then read the buttons.
// The root menu hands over to a buy or sell visit, which fills a local array of item ids, lets the
// shared list loop pick one, and changes stock and gold only after a yes. Control then returns to
// the root menu until the player leaves. The menus wait for all buttons to be let go at their
// start and end, so that one press cannot act in two menus.
constexpr std::uint32_t ALL_BUTTONS = 0xFFFFFFFFu;
// The buy list leaves out an item already carried this many times, and the pickup prompt answers
// QV_MENU_RESULT_STACK_FULL for it.
constexpr std::uint8_t MAX_CARRIED = 99;
constexpr int ROOT_ROWS = 3;  // buy, sell, leave
constexpr int ROOT_LEAVE = 2;

// True only on the pass where the button goes down, so holding it acts once. With buttons 0x3 and
// previous 0x1, bit 0x2 is new and bit 0x1 is not.
bool newly(std::uint32_t buttons, std::uint32_t previous, std::uint16_t bit) {
  return (buttons & bit) != 0 && (previous & bit) == 0;
}

std::uint8_t* player_bank() { return item_stock[QV_ITEM_STOCK_PLAYER]; }

// One visit of a buy or sell list over `items`; true when the player said yes to the selected item,
// which `traded` then names.
bool shop_run_list(QvMenuList& list, std::uint8_t bank, QvTradeMode trade, std::uint8_t& traded) {
  const bool buying = trade == QV_TRADE_BUY;
  const std::uint8_t count = list.entry_count;
  const auto items = std::get<std::span<const std::uint8_t>>(list.entries);
  auto selected = [&] { return items[list.selected_index]; };
  // An empty list has no selected item, so each use of selected() depends on count being nonzero.
  if (count != 0 && menu_load_item_model(static_cast<QvObjectId>(selected())) != 0) return false;
  menu_frame_begin();
  if (count != 0) menu_draw_item_detail(static_cast<QvObjectId>(selected()), static_cast<QvItemStockBank>(bank), trade);
  menu_list_render(&list);

  bool asking = false, bought = false;
  QvMenuResult result = QV_MENU_RESULT_PENDING;
  // Starting from zero makes a button that is still held look newly pressed. The buy and sell
  // menus therefore wait for release before they call this.
  std::uint32_t previous = 0;
  for (;;) {
    menu_present_frame();
    // The question comes one pass after the press, once the list drawn in that pass has been
    // presented. Any answer but yes (0) goes on with the same list and selection.
    if (asking) {
      asking = false;
      if (menu_list_confirm(&list, buying ? 3 : 4, 1, selected(), bank, trade) == 0) {
        bought = true;
        break;
      }
    } else if (result != QV_MENU_RESULT_PENDING) {
      break;
    }
    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    if (count == 0) {
      // With nothing to select, any button at all closes the list.
      if (buttons != 0) {
        menu_play_input_sound(MENU_SOUND_CURSOR);
        result = QV_MENU_RESULT_CANCELLED;
      }
    } else if (menu_list_handle_navigation(&list, buttons, previous)) {
      if (menu_load_item_model(static_cast<QvObjectId>(selected())) != 0) {
        // The list ends at once, but the frame begun for this pass is still shown.
        menu_list_render(&list);
        menu_present_frame();
        return false;
      }
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      // Gold is checked before the question is asked, so the later subtraction cannot go below
      // zero. With 499 gold and a price of 500 only the error sound plays; with 500 the question
      // follows.
      if (!buying || player_state.gold >= shop_item_price(item_buy_prices, selected(), bank)) {
        menu_play_input_sound(MENU_SOUND_CONFIRM);
        asking = true;
      } else {
        menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      }
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      result = QV_MENU_RESULT_CANCELLED;
    }
    previous = buttons;
    if (count != 0)
      menu_draw_item_detail(static_cast<QvObjectId>(selected()), static_cast<QvItemStockBank>(bank), trade);
    menu_list_render(&list);
  }
  qv::host_wait_buttons_released(ALL_BUTTONS);
  menu_release_item_model();
  if (bought) traded = selected();
  return bought;
}

// The list keeps a view of the caller's array, not a copy, so the array must outlive the run of
// the list. The count is narrowed to eight bits.
void shop_list_entries(QvMenuList& list, std::uint8_t* items, int count) {
  list.entries = std::span<const std::uint8_t>(items, static_cast<std::size_t>(count));
  list.entry_count = static_cast<std::uint8_t>(count);
  list.visible_rows = QV_SHOP_VISIBLE_ROWS;
}

void root_draw(int cursor, QvMenuConfirmState confirm) {
  menu_draw_window(QV_MENU_WINDOW_SHOP, ROOT_ROWS, cursor, confirm);
}

void pickup_draw(std::uint8_t item, const MenuChoiceLabel labels[2], int choice, QvMenuConfirmState confirm) {
  menu_draw_pickup_preview(static_cast<QvObjectId>(item));
  menu_draw_two_option(&labels[0], &labels[1], choice, confirm);
}
}  // namespace

std::uint16_t shop_item_price(const std::uint16_t (*prices)[QV_ITEM_PRICE_SHOPS], std::uint8_t item, std::uint8_t bank) {
  // An id past the price table is priced at 0 instead of reading beyond its end.
  if (item >= QV_ITEM_PRICE_COUNT) return 0;
  return prices[item][bank == QV_ITEM_STOCK_SECOND_SHOP ? 1 : 0];
}

void qv_game_shop_menu_root(QvItemStockBank bank) {
  for (int frame = 0; frame < 3; ++frame) {
    menu_frame_begin();
    root_draw(0, QV_MENU_CONFIRM_IDLE);
    // The third frame is drawn but left for the present at the top of the loop.
    if (frame < 2) menu_present_frame();
  }
  menu_play_input_sound(MENU_SOUND_CURSOR);
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);

  int cursor = 0, choice = -1;
  QvMenuConfirmState confirm = QV_MENU_CONFIRM_IDLE;
  QvMenuResult result = QV_MENU_RESULT_PENDING;
  for (;;) {
    menu_present_frame();
    // Shows the chosen row for one more frame before the buy or sell list takes over the screen.
    // Leaving passes through here too, with choice still -1, so neither list opens and the loop
    // ends below.
    if (choice >= 0 || result == QV_MENU_RESULT_CANCELLED) {
      menu_frame_begin();
      root_draw(cursor, confirm);
      menu_present_frame();
      previous = qv::host_wait_buttons_released(ALL_BUTTONS);
      if (choice == 0) shop_menu_buy(bank);
      else if (choice == 1) shop_menu_sell(bank);
    }
    if (result != QV_MENU_RESULT_PENDING) break;

    menu_frame_begin();
    const std::uint32_t buttons = qv::host_read_buttons();
    bool confirmed = false;
    if (newly(buttons, previous, qv::PAD_FORWARD)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      // The cursor wraps at both ends: up from row 0 goes to row 2, and down from row 2 goes to
      // row 0.
      cursor = cursor == 0 ? ROOT_ROWS - 1 : cursor - 1;
    } else if (newly(buttons, previous, qv::PAD_BACKWARD)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      cursor = cursor == ROOT_ROWS - 1 ? 0 : cursor + 1;
    } else if (newly(buttons, previous, qv::PAD_CONFIRM)) {
      menu_play_input_sound(MENU_SOUND_CONFIRM);
      confirmed = true;
      confirm = QV_MENU_CONFIRM_REQUESTED;
      if (cursor == ROOT_LEAVE) result = QV_MENU_RESULT_CANCELLED;
      else choice = cursor;
    } else if (newly(buttons, previous, qv::PAD_BACK)) {
      menu_play_input_sound(MENU_SOUND_CANCEL_OR_ERROR);
      result = QV_MENU_RESULT_CANCELLED;
    } else if (const auto row = qv::host_menu_pointed_row(QV_MENU_WIDGET_WINDOW)) {
      menu_play_input_sound(MENU_SOUND_CURSOR);
      // A pointed row outside the three rows leaves the cursor where it was.
      cursor = *row >= 0 && *row < ROOT_ROWS ? *row : cursor;
    }
    // A choice made on the last pass has already been run at the top of the loop. Clearing it here
    // keeps the same list from opening again.
    if (!confirmed) {
      confirm = QV_MENU_CONFIRM_IDLE;
      choice = -1;
    }
    previous = buttons;
    root_draw(cursor, confirm);
  }
  qv::host_wait_buttons_released(ALL_BUTTONS);
}

void shop_menu_buy(std::uint8_t bank) {
  qv::host_wait_buttons_released(ALL_BUTTONS);
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_SHOP, 0);
  const std::uint8_t* shop = item_stock[bank];
  std::uint8_t items[QV_ITEM_STOCK_BANK_ENTRIES];
  int count = 0;
  auto offer = [&](std::uint8_t id) {
    if (player_bank()[id] < MAX_CARRIED) items[count++] = id;
  };
  // The list order is ids 42 to 79, then 0 to 41, then the extra items. Here a nonzero stock count
  // only means that the item is on sale.
  for (int id = 42; id <= 79; ++id) {
    if (shop[id] != 0) offer(static_cast<std::uint8_t>(id));
  }
  for (int id = 0; id <= 41; ++id) {
    if (shop[id] != 0) offer(static_cast<std::uint8_t>(id));
  }
  for (const std::uint8_t id : qv::extra_items_stocked({shop, QV_ITEM_STOCK_BANK_ENTRIES})) {
    if (id < QV_ITEM_STOCK_BANK_ENTRIES) offer(id);
  }
  shop_list_entries(list, items, count);

  std::uint8_t item = 0;
  if (!shop_run_list(list, bank, QV_TRADE_BUY, item)) return;
  qv::coop_pack_cause(qv::PackCause::Purchase);
  // Only this item is used up in the shop's bank. Buying any other leaves the shop's count as it
  // was, so it stays on sale.
  if (item == QV_ITEM_GOLD_CROSS) --item_stock[bank][item];
  player_state.gold -= shop_item_price(item_buy_prices, item, bank);
  ++player_bank()[item];
}

void shop_menu_sell(std::uint8_t bank) {
  qv::host_wait_buttons_released(ALL_BUTTONS);
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_SHOP, 1);
  std::uint8_t items[QV_ITEM_STOCK_BANK_ENTRIES];
  int count = 0;
  for (int id = 0; id <= 51; ++id) {
    const int carried = player_bank()[id];
    if (carried == 0) continue;
    const std::uint8_t item = static_cast<std::uint8_t>(id);
    // A worn piece is not for sale, nor are those the other players wear. Carrying 2 with one
    // equipped leaves 1 spare: it is listed if the others wear none, but not if they wear one.
    const int spare = player_item_is_equipped(static_cast<QvObjectId>(item)) ? carried - 1 : carried;
    if (spare > qv::coop_worn_by_others(item)) items[count++] = item;
  }
  for (const std::uint8_t id : qv::extra_items_stocked({player_bank(), QV_ITEM_STOCK_BANK_ENTRIES})) {
    if (id < QV_ITEM_STOCK_BANK_ENTRIES) items[count++] = id;
  }
  shop_list_entries(list, items, count);

  std::uint8_t item = 0;
  if (!shop_run_list(list, bank, QV_TRADE_SELL, item)) return;
  qv::coop_pack_cause(qv::PackCause::Sale);
  --player_bank()[item];
  player_state.gold += shop_item_price(item_sell_prices, item, bank);
}

QvMenuResult qv_game_item_pickup_confirm(QvObjectId item) {
  if (item >= QV_ITEM_STOCK_BANK_ENTRIES) return QV_MENU_RESULT_DECLINED;  // no item
  const std::uint8_t carried = player_bank()[item];
  if (menu_load_item_model(item) != 0) return QV_MENU_RESULT_DECLINED;
  const MenuChoiceLabel labels[2] = {{{60, 26}, MenuLabel::Pickup}, {{60, 46}, MenuLabel::Cancel}};
  for (int frame = 0; frame < 3; ++frame) {
    menu_frame_begin();
    pickup_draw(item, labels, 0, QV_MENU_CONFIRM_IDLE);
    if (frame < 2) menu_present_frame();
  }
  menu_play_input_sound(MENU_SOUND_CURSOR);
  std::uint32_t previous = qv::host_wait_buttons_released(ALL_BUTTONS);
  menu_present_frame();

  QvMenuResult result = QV_MENU_RESULT_PENDING;
  menu_two_option_run(
      previous, [&](std::int32_t choice, QvMenuConfirmState confirm) { pickup_draw(item, labels, choice, confirm); },
      [&](std::int32_t picked) {
        if (picked == 1) {
          result = QV_MENU_RESULT_DECLINED;
        } else if (carried >= MAX_CARRIED) {
          // The limit is tested before mods_item_picked_up, so that call is not made for an item
          // that cannot be added. The count rises only when the call returns true.
          result = QV_MENU_RESULT_STACK_FULL;
        } else if (!qv::mods_item_picked_up(item)) {
          result = QV_MENU_RESULT_DECLINED;
        } else {
          ++player_bank()[item];
          result = QV_MENU_RESULT_ACCEPTED;
        }
      });
  menu_release_item_model();
  return result;
}
