// port/ext/title.h: the PC title screen menu as the host and the play session see it.
#pragma once

#include <cstdint>

namespace qv {
void title_open();  // opens the title screen menu for one visit
// Takes the newly pressed pad bits; bit 0x100 of the answer is set when the menu has finished,
// with low byte 0 for a new game and non-zero for another choice the play session takes up.
std::uint16_t title_update(std::uint16_t pressed);
bool title_type(char character);  // true when the title screen's text field took the character
bool title_is_open();
void title_between_updates();  // a load chosen on the title screen
bool title_return_requested();
}  // namespace qv
