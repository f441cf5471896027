// port/platform/menu_pointer.cpp: the mouse and touch pointer over the game's menu rows.
#include "port/platform/menu_pointer.h"

namespace qv {
// For now: the pointer does not act on menu rows; it presses nothing.
void host_menu_pointer_event(SDL_Window*, const SDL_Event&) {}
void host_menu_pointer_gone() {}
std::uint32_t host_menu_pointer_buttons() { return 0; }
void host_menu_frame_begin() {}
void host_menu_frame_shown() {}
}  // namespace qv
