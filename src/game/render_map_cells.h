// src/game/render_map_cells.h: the map cells in view, drawn through the floor's cell windows.
#pragma once

void render_map_cells();  // trampoline
void qv_game_render_map_cells();
