// src/game/automap_publish.cpp: publishes the current floor and the player's place to the automap.
#include "src/game/automap_publish.h"

#include "port/platform/automap.h"
#include "src/game/map_grids.h"
#include "src/game/player.h"

namespace {
// By the collision value: 0 wall (void outside the floor), 1 and above 5 floor, 2 to 5 the half cells.
std::uint8_t cell_class(int cell) {
  const std::uint8_t collision = map_collision_grid[cell];
  if (collision == 0) return map_cell_attribute_grid[cell] == 255 ? 0 : 1;
  return collision >= 2 && collision <= 5 ? static_cast<std::uint8_t>(collision + 1) : 2;
}
}  // namespace

// For now: publishes the floor, the player's position in cells and the cell classes from the
// collision grid; chasms, doors, bridges, hazards and markers are not filled.
void automap_publish() {
  qv::AutomapSnapshot& map = *qv::automap_snapshot();
  ++map.publishes;
  const std::int32_t floor = player_state.progress_state.current_floor;
  if (floor < 1 || floor > qv::AUTOMAP_FLOORS) {
    map.floor = 0;
    return;
  }
  map.floor = floor;
  map.player_x = static_cast<float>(player_state.camera_position.vx) / 2000.0f;
  map.player_z = static_cast<float>(player_state.camera_position.vz) / 2000.0f;
  for (int cell = 0; cell < QV_MAP_GRID_CELLS; ++cell) map.cells[cell] = cell_class(cell);
  qv::automap_published();
}
