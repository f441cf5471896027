// port/renderer/render_switches.cpp: render switches that the render settings set and the drawing reads.
#include "port/renderer/render_switches.h"

namespace qv {
bool render_subpixel = false;
bool render_perspective = false;
bool render_detailed_map = false;
bool render_hud_at_edges = true;  // until the settings say otherwise
bool render_dynamic_lights = false;
bool render_light_occlusion = true;
std::int32_t render_supersample = 1;
bool render_smoothing = false;
std::int32_t player_pitch_limit = 191;
}  // namespace qv
