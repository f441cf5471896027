// port/ext/title.cpp: the PC title screen menu as the host and the play session see it.
#include "port/ext/title.h"

namespace qv {
// For now: there is no title screen menu, so it takes no text, is never open and asks nothing.
bool title_type(char) { return false; }
bool title_is_open() { return false; }
void title_between_updates() {}
bool title_return_requested() { return false; }
}  // namespace qv
