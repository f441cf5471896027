// port/ext/extensions.h: the PC extensions' entry points that the host calls: start and stop,
// events, the per-pump poll with the delayed settings save, and the overlay's frame.
#pragma once
#include <cstdint>
#include <string>

#include "port/ext/core/layer_state.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/input/input_context.h"

struct SDL_Window;
union SDL_Event;
struct ImDrawData;

namespace qv::ext {
// False only when the Dear ImGui overlay could not start; the layer then stays off for good.
bool start(SDL_Window* window, Overlay overlay);
void shutdown();
bool process_event(const SDL_Event& event);  // true when the overlay takes the event
void poll();                                 // per event pump, after the queue is empty
void show_message(const std::string& text);  // the toast
float toast_alpha(std::uint64_t elapsed_ms);  // the toast's opacity; 0 once it is gone
void settings_save_if_dirty();  // 500 ms after the first unsaved change

// The overlay's state as the event pump reads it.
bool wants_cursor();
bool pause_requested();
bool pause_keeps_music();
bool redraw_while_paused();
ImDrawData* build_overlay(int width, int height);  // null: nothing to draw

// The menu bar's right-hand text: "%d mod%s running   F1 to close" and "   (paused)".
std::string menu_bar_status(int mods_running, bool paused);
void game_frame(InputContext context);             // per presented game frame

// This platform has no native settings panel; the overlay's own windows stand in for it.
bool settings_panel_open();
void settings_panel_poll();
}  // namespace qv::ext
