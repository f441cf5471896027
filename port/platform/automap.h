// port/platform/automap.h: the game's published floor snapshot and the explored cells of each floor.
#pragma once
#include <cstdint>

#include "port/platform/save_storage.h"

namespace qv {
constexpr int AUTOMAP_SIZE = 100;  // cells along each side of a floor
constexpr int AUTOMAP_FLOORS = 5;
constexpr int AUTOMAP_BITMAP_BYTES = 1250;
constexpr int AUTOMAP_FILE_BYTES = 6255;

struct AutomapSnapshot {
  std::uint32_t publishes;
  std::int32_t floor;  // 1 to 5; anything else: no map
  bool all_seen;
  float player_x, player_z;  // in cells
  float heading;             // radians
  std::uint8_t cells[AUTOMAP_SIZE * AUTOMAP_SIZE];  // class of cell x + z * 100
};

extern AutomapSnapshot snapshot;
extern std::uint8_t seen[AUTOMAP_FLOORS * AUTOMAP_BITMAP_BYTES];

AutomapSnapshot* automap_snapshot();
void automap_published();
void automap_reset();
bool automap_seen(int floor, int x, int z);
void automap_save(SaveSlot slot);
void automap_load(SaveSlot slot);
}  // namespace qv
