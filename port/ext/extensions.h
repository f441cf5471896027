// port/ext/extensions.h: the PC extensions' entry points that the host calls.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace qv::ext {
enum class Overlay : std::uint8_t { Off = 0, On = 1 };  // whether the extensions draw an overlay

void start(SDL_Window* window, Overlay overlay);
void shutdown();
bool process_event(const SDL_Event& event);  // true when the overlay takes the event
void poll();
void show_message(const std::string& text);
}  // namespace qv::ext
