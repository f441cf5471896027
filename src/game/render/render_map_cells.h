// src/game/render/render_map_cells.h: the map cells in view, drawn through the floor's cell windows.
#pragma once
#include <cstdint>

#include "src/game/resources/common_resources.h"

constexpr int QV_WIDE_CELL_WINDOW_CELLS = 1220;

// The window of steep looks: 13 by 13 round the viewer.
extern QvCellWindow render_fixed_cell_window;
// The merged window of wide, smoothed or steep-capable pictures; its cells live in render_wide_cells.
extern QvCellWindow render_wide_cell_window;
extern std::uint8_t render_wide_cells[QV_WIDE_CELL_WINDOW_CELLS];

void render_map_cells();  // trampoline
void qv_game_render_map_cells();
// Draws cell (x, z) of the floor (0 to 99 each) with its near or distant model.
void render_map_cell(std::int32_t x, std::int32_t z, QvCellVisibility visibility);  // trampoline
void qv_game_render_map_cell(std::int32_t x, std::int32_t z, QvCellVisibility visibility);
// Whether the map cell (x, z) has a non-zero value in the frame's window; false before any window.
bool render_cell_visible(int x, int z);
// The active window's visibility values: row r, column c is entry r * width + c.
const std::uint8_t* render_active_cells();
// The union of the sector's window and `half_span` neighbours each side, with the 5 by 5 square
// round the viewer near; the sector's own window when the union would not fit.
QvCellWindow* render_widen_cell_window(int sector, int half_span);
void render_map_cells_reset_module_state();
