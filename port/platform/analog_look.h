// port/platform/analog_look.h: analog sticks, mouse look and the enemies' turn speed.
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

namespace qv {
enum class TurnInput : std::uint8_t { Buttons = 0, Stick = 1, Pointer = 2 };

bool host_analog_owns_left_stick();  // the stick module reads the left stick in gameplay
void host_turned_with(TurnInput input);
void host_enemy_turn_between_updates();
SVECTOR pending_look();  // look not yet taken by the game: x pitch, y yaw
}  // namespace qv
