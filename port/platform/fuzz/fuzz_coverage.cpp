// port/platform/fuzz/fuzz_coverage.cpp: what a fuzz run has reached: floors, cells and items, and their file.
#include <cstdio>

#include "port/platform/fuzz/fuzz_game.h"
#include "src/game/items/item_stock.h"
#include "src/game/player/player.h"

namespace qv {
// Gathers what a run has reached into the sets in the shared `fuzz` state, which drop repeats, and
// writes them out as one line per floor, cell and item in the sets' ascending order.
void fuzz_coverage_record() {
  const int floor = player_state.progress_state.current_floor;
  fuzz.floors.insert(floor);
  // Positions fall into squares of 2000 units; the division truncates toward zero, so 5300 gives
  // 2, while -1999 and 1999 both give 0.
  fuzz.cells.emplace(floor, player_state.camera_position.vx / 2000, player_state.camera_position.vz / 2000);
  for (int id = 0; id < 80; ++id) {
    if (item_stock[QV_ITEM_STOCK_PLAYER][id] != 0) fuzz.items.insert(id);
  }
}

void fuzz_coverage_write() {
  if (fuzz.options.coverage_path.empty()) return;
  std::FILE* file = std::fopen(fuzz.options.coverage_path.c_str(), "w");
  if (file == nullptr) return;
  for (const int floor : fuzz.floors) std::fprintf(file, "floor %d\n", floor);
  for (const auto& [floor, x, z] : fuzz.cells) std::fprintf(file, "cell %d %d %d\n", floor, x, z);
  for (const int item : fuzz.items) std::fprintf(file, "item %d\n", item);
  std::fclose(file);
}
}  // namespace qv
