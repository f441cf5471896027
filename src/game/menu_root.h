// src/game/menu_root.h: the in-game menu opened from play, and what it asks of the game when it
// closes.
#pragma once
#include <cstdint>
#include <variant>

// What the menu asks of the game after it closes.
enum class QvMenuAction : std::int32_t { Close = 0, GameLoaded = 1, ReturnToIntro = 2 };
// An action, or the id of an item the player chose to use.
using QvMenuRootResult = std::variant<QvMenuAction, std::uint8_t>;

// Runs the in-game menu until it is closed.
QvMenuRootResult menu_open_root();
