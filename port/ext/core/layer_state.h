// port/ext/core/layer_state.h: what the parts of the extension layer read of the layers above them:
// the overlay's state and the window it was started for, the picture's rectangles, the title
// screen and its words for a failed join, the running mods and the message stone.
#pragma once
#include <cstdint>
#include <string>

#include "port/platform/files/language.h"

struct SDL_Window;

namespace qv {
bool title_is_open();
// The title's words for why a join failed (an online failure value).
std::string title_failure_words(std::uint8_t failure, Language language);
}  // namespace qv

namespace qv::ext {
enum class Overlay : std::uint8_t { Off = 0, On = 1 };  // whether the extensions draw an overlay

SDL_Window* window();  // null before the start and for a start without a window
void overlay_set_open(bool open);
bool overlay_open();
bool overlay_captures_input();
bool overlay_captures_keys();

// Rectangles of the picture in the window, in Dear ImGui's units.
struct ViewRect {
  float x, y, width, height;
};
ViewRect game_view();      // the whole letterboxed picture
ViewRect original_view();  // the part that shows the original 320 columns

// This platform has no native settings panel; the overlay's own windows stand in for it.
bool settings_panel_show();

void title_return();  // asks a running game to end at the title
int mods_loaded_count();  // running mods; 0 in a co-op world
// Whether the board is entered on the current floor (the message stone is offered only then).
bool messages_stone_offered();
}  // namespace qv::ext
