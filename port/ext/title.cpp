// port/ext/title.cpp: the PC title screen menu as the host and the play session see it.
#include "port/ext/title.h"

namespace qv {
// For now: the title menu has only its new game, so opening it reads nothing.
void title_open() {}
// For now: any newly pressed button chooses a new game.
std::uint16_t title_update(std::uint16_t pressed) { return pressed != 0 ? 0x100 : 0; }

// For now: there is no title screen menu, so it takes no text, is never open and asks nothing.
bool title_type(char) { return false; }
bool title_is_open() { return false; }
void title_between_updates() {}
bool title_return_requested() { return false; }
}  // namespace qv
