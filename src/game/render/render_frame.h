// src/game/render/render_frame.h: builds, presents and paces one frame of play.
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

namespace qv {
// While true, enqueued faces belong to the camera (HUD, notifications, weapon) and keep no view-space position.
extern bool render_camera_fixed;
}  // namespace qv

constexpr int QV_RENDER_LIGHT_MATRIX_COUNT = 6;
constexpr int QV_OCCLUDER_GRID_CELLS = 10000;

// Light matrices of actors, floor items, effects, the weapon, HUD models and notification plaques.
extern MATRIX render_light_matrices[QV_RENDER_LIGHT_MATRIX_COUNT];
// 1 for each solid map cell (collision grid 0), rebuilt each frame while occlusion is on.
extern std::uint8_t render_occluder_grid[QV_OCCLUDER_GRID_CELLS];

// Either pointer may be null: that part of the view stays. Returns after the present and the pacing.
void render_frame(const VECTOR* position, const SVECTOR* rotation);
void render_frame_reset_module_state();
