// port/platform/input/input_context.h: the host's input contexts, quick requests and game screens.
#pragma once
#include <cstdint>

namespace qv {
// Decides how the mouse and some buttons behave; set by the game as it moves between scenes.
enum class InputContext : std::uint8_t { Opening = 0, Gameplay = 1, Menu = 2, Scripted = 3 };
const char* input_context_name(InputContext context);  // "opening", "gameplay", "menu", "scripted"

enum class QuickRequest : std::uint8_t { None = 0, Save = 1, Load = 2 };

// Which game screen is up; only the presence reporting reads it.
enum class GameScreen : std::uint8_t { World = 0, Menu = 1, Shop = 2, SaveConfirmation = 3 };
}  // namespace qv
