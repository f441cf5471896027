// port/platform/input/menu_pointer.h: the mouse and touch pointer over the game's menu rows: window
// positions turned into game pixels, rows hit-tested, presses and page swipes for the menus.
#pragma once
#include <cstdint>
#include <optional>

#include "libquenlor/src/input/pointer.h"

struct SDL_Window;
union SDL_Event;

namespace qv {
using MenuWidget = std::uint32_t;  // which menu widget registers rows

// The game's menus, while drawing and reading input.
void host_menu_widget(MenuWidget widget, int selected_row);
bool host_menu_row(int row, int x, int y, int w, int h);  // true while this row is pressed
std::optional<int> host_menu_pointed_row(MenuWidget widget);
void host_menu_pages(int count);
int host_menu_swiped_page();  // +1 next page, -1 previous, 0 none
int host_menu_page_offset_px();
bool host_menu_has_rows();
quenlor::MenuPointer& host_menu_pointer();

// The host.
void host_menu_pointer_event(SDL_Window* window, const SDL_Event& event);
void host_menu_pointer_gone();              // forgets the pointer, its scroll and its swipe
std::uint32_t host_menu_pointer_buttons();  // pad bits of the pointer's press
void host_menu_frame_begin();
void host_menu_frame_shown();
// A menu finger, in window coordinates; `time_ms` for the swipe.
void host_menu_touch_down(SDL_Window* window, float x, float y, std::uint64_t time_ms);
void host_menu_touch_moved(SDL_Window* window, float x, float y, std::uint64_t time_ms);
void host_menu_touch_up(SDL_Window* window, float x, float y, std::uint64_t time_ms);

struct GamePoint {
  float x, y;  // (-1, -1) when the window shows no picture
};
// Game pixels of a window point, for a window of this size, density and picture rectangle.
GamePoint menu_game_point(float x, float y, int window_w, int window_h, float density,
                          int rect_x, int rect_y, int rect_w, int rect_h, int extra);
// The clock the swipe's slides follow (ms); tests set their own, null puts back SDL's.
void host_menu_set_clock(std::uint64_t (*now_ms)());
}  // namespace qv
