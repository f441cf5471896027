// port/ext/overlay/overlay.h: the window the extension layer was started for, its start mode and the
// overlay's style with its interface scale.
#pragma once

#include "port/ext/core/layer_state.h"

struct SDL_Window;

namespace qv::ext {
bool overlay_drawn();  // the layer was started with the Dear ImGui overlay
float overlay_applied_scale();
// Dear ImGui's dark style with the overlay's constants, scaled by the stored interface scale.
// Does nothing without the overlay.
void overlay_restyle();
// Keeps the window and mode given to the extension layer's start.
void overlay_remember_start(SDL_Window* started_window, Overlay mode);
}  // namespace qv::ext
