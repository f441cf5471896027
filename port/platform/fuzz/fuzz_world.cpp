// port/platform/fuzz/fuzz_world.cpp: finding an open cell and putting the player on a cell.
#include "port/platform/fuzz/fuzz_world.h"

#include "src/game/map/collision.h"
#include "src/game/items/item_use.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"

namespace qv {
// Searches the collision grid for a cell with room around it, and moves the player to a given
// cell. The move has two paths: floor 5 goes through a warp, while other floors lower the old
// cell's occupancy, write the new position and then sync it to the map.
std::optional<std::pair<int, int>> first_open_cell() {
  auto open = [](int x, int z) { return map_collision_grid[x + z * QV_MAP_GRID_SIZE] == 1; };
  // Staying within 1..98 keeps the neighbours at 0..99, so the test needs no bounds checks.
  for (int z = 1; z <= 98; ++z) {
    for (int x = 1; x <= 98; ++x) {
      if (open(x, z) && open(x - 1, z) && open(x + 1, z) && open(x, z - 1) && open(x, z + 1)) {
        return std::pair{x, z};
      }
    }
  }
  return std::nullopt;
}

bool player_move_to_cell(int x, int z) {
  if (x < 0 || x >= QV_MAP_GRID_SIZE || z < 0 || z >= QV_MAP_GRID_SIZE) return false;
  if (player_state.progress_state.current_floor == 5) {
    player_warp_same_floor(player_state.map_variant, x, z);
    return true;
  }
  const QvMapCellCoordinates cell = player_state.motion_state.map_cell;
  // Done while map_cell still names the cell being left.
  collision_adjust_cell_occupancy(cell.x, cell.z, -1);
  // A cell is 2000 units wide and 1000 reaches its centre: x = 3 gives 7000.
  player_state.camera_position.vx = x * 2000 + 1000;
  player_state.camera_position.vz = z * 2000 + 1000;
  player_sync_position_to_map();
  return true;
}
}  // namespace qv
