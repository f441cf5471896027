// src/game/menus/menu_root.h: the way into the game's menus from play: menu sessions, the root menu with
// its item list, and the menus' full-screen background.
#pragma once
#include <cstdint>
#include <span>
#include <variant>

#include "port/platform/input/input_context.h"

// What the menu asks of the game after it closes.
enum class QvMenuAction : std::int32_t { Close = 0, GameLoaded = 1, ReturnToIntro = 2 };
// An action, or the id of an item the player chose to use.
using QvMenuRootResult = std::variant<QvMenuAction, std::uint8_t>;

constexpr int QV_MENU_ITEM_LIST_CAPACITY = 56;

// The menu input context for as long as a menu runs. Leaving, also by an exception, clears the
// player's motion and puts the earlier input context back.
class MenuSession {
 public:
  MenuSession();
  ~MenuSession();
  MenuSession(const MenuSession&) = delete;
  MenuSession& operator=(const MenuSession&) = delete;

 private:
  qv::InputContext m_previous;
};

// Runs the in-game menu until it is closed.
QvMenuRootResult menu_open_root();
QvMenuRootResult menu_root();
// The item list's entries in their order with their counts; the number of entries (at most 56).
int menu_root_item_entries(std::span<std::uint8_t, QV_MENU_ITEM_LIST_CAPACITY> items,
                           std::span<std::uint8_t, QV_MENU_ITEM_LIST_CAPACITY> counts);
// Takes one of a medicine (42 to 47) from the pack and applies what it does in the menu.
void menu_root_apply_medicine(std::uint8_t item);
void menu_enqueue_background();  // trampoline
void qv_game_menu_enqueue_background();
