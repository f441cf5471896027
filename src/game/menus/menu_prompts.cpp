// src/game/menus/menu_prompts.cpp: the game menus opened from play: the pickup prompt, the shop and the
// save menu of a save point.
#include "src/game/menus/menu_prompts.h"

#include "port/ext/mods/mod_game.h"
#include "port/platform/input/input_context.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_root.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/items/shop.h"

// Runs a game menu on top of play and hands control back once it closes. The pickup prompt and the
// shop sit inside a MenuSession, which restores the input context on return; the save menu swaps
// the context by hand. Shop and save also put the earlier screen back.
QvMenuResult qv_game_menu_confirm_pickup(QvObjectId item) {
  MenuSession session;
  animation_cache_release_all();
  return item_pickup_confirm(item);
}

void qv_game_menu_open_shop(std::uint8_t bank) {
  // A refusal returns before the session exists, so input context and screen stay untouched.
  if (!qv::mods_shop_opened(bank)) return;
  MenuSession session;
  animation_cache_release_all();
  const qv::GameScreen screen = qv::host_set_screen(qv::GameScreen::Shop);
  shop_menu_root(static_cast<QvItemStockBank>(bank));
  qv::host_set_screen(screen);
}

void qv_game_menu_save_confirm() {
  const qv::InputContext context = qv::host_set_input_context(qv::InputContext::Menu);
  const qv::GameScreen screen = qv::host_set_screen(qv::GameScreen::SaveConfirmation);
  for (int frame = 0; frame < 3; ++frame) {
    menu_frame_begin();
    menu_draw_save_slots({}, 3);
    menu_draw_window(QV_MENU_WINDOW_SAVE, 4, 0, QV_MENU_CONFIRM_IDLE);
    menu_present_frame();
  }
  menu_play_input_sound(MENU_SOUND_CURSOR);
  // Waits out the press that opened the menu, so the save panel doesn't take it as its own.
  qv::host_wait_buttons_released(0xFFFFFFFFu);
  menu_save_panel();
  qv::host_set_screen(screen);
  qv::host_set_input_context(context);
}
