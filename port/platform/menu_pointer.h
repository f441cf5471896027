// port/platform/menu_pointer.h: the mouse and touch pointer over the game's menu rows.
#pragma once
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace qv {
void host_menu_pointer_event(SDL_Window* window, const SDL_Event& event);
void host_menu_pointer_gone();              // forgets the pointer, its scroll and its swipe
std::uint32_t host_menu_pointer_buttons();  // pad bits of the pointer's press
void host_menu_frame_begin();
void host_menu_frame_shown();
}  // namespace qv
