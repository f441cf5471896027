// src/game/render_map_cells.cpp: the map cells in view, drawn through the floor's cell windows.
#include "src/game/render_map_cells.h"

// For now: no map cell is drawn yet.
void qv_game_render_map_cells() {}
