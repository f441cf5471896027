// src/game/menu_prompts.cpp: the game menus opened from play: the pickup prompt, the shop and the
// save menu of a save point.
#include "src/game/menu_prompts.h"

#include "port/ext/mod_game.h"
#include "port/platform/input_context.h"
#include "port/platform/pad_word.h"
#include "src/game/animation_cache.h"
#include "src/game/player.h"
#include "src/game/shop.h"

QvMenuResult qv_game_menu_confirm_pickup(std::uint8_t item) {
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Menu);
  animation_cache_release_all();
  const QvMenuResult result = item_pickup_confirm(item);
  player_clear_motion();
  qv::host_set_input_context(previous);
  return result;
}

void qv_game_menu_open_shop(std::uint8_t bank) {
  if (!qv::mods_shop_opened(bank)) return;
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Menu);
  animation_cache_release_all();
  const qv::GameScreen screen = qv::host_set_screen(qv::GameScreen::Shop);
  shop_menu_root(bank);
  qv::host_set_screen(screen);
  player_clear_motion();
  qv::host_set_input_context(previous);
}

// For now: no save menu opens; the save point has already filed the floor.
void qv_game_menu_save_confirm() {}
