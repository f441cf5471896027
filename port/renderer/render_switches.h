// port/renderer/render_switches.h: render switches that the render settings set and the drawing reads.
#pragma once
#include <cstdint>

// The frame-rate limit and classic mode live with the extensions' switches.
namespace qv {
extern bool render_subpixel;        // fractional screen positions
extern bool render_perspective;     // corners get perspective weights
extern bool render_detailed_map;
extern bool render_hud_at_edges;
extern bool render_dynamic_lights;
extern bool render_light_occlusion;  // always true
extern std::int32_t render_supersample;
extern bool render_smoothing;
extern std::int32_t player_pitch_limit;  // 12-bit angle units
}  // namespace qv
