// port/platform/analog_look.cpp: analog sticks, mouse look and the enemies' turn speed.
#include "port/platform/analog_look.h"

namespace qv {
// For now: the stick acts through its button bindings only.
bool host_analog_owns_left_stick() { return false; }
// For now: the enemies' turn speed does not follow the player's input.
void host_turned_with(TurnInput) {}
void host_enemy_turn_between_updates() {}
// For now: no look is pending.
SVECTOR pending_look() { return SVECTOR{}; }
}  // namespace qv
