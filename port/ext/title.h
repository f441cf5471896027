// port/ext/title.h: the PC title screen menu as the host and the play session see it.
#pragma once

namespace qv {
bool title_type(char character);  // true when the title screen's text field took the character
bool title_is_open();
void title_between_updates();  // a load chosen on the title screen
bool title_return_requested();
}  // namespace qv
