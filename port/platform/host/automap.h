// port/platform/host/automap.h: the game's published floor snapshot and the explored cells of each floor.
#pragma once
#include <cstdint>

#include "port/platform/saves/save_storage.h"

namespace qv {
constexpr int AUTOMAP_SIZE = 100;  // cells along each side of a floor
constexpr int AUTOMAP_FLOORS = 5;
constexpr int AUTOMAP_BITMAP_BYTES = 1250;
constexpr int AUTOMAP_FILE_BYTES = 6255;

constexpr int AUTOMAP_MARKER_CAPACITY = 512;

// One thing shown on the map; positions in cells (a cell's centre is its index + 0.5).
struct AutomapMarker {
  std::uint8_t kind;      // AutomapMarkerKind
  std::uint8_t label;     // a door's link, a warp's floor, a character's id
  std::uint8_t items[4];  // 255: no item
  float x, z;
};
static_assert(sizeof(AutomapMarker) == 16);

enum AutomapCellClass : std::uint8_t {
  AUTOMAP_CELL_VOID = 0,
  AUTOMAP_CELL_WALL = 1,
  AUTOMAP_CELL_FLOOR = 2,
  AUTOMAP_CELL_HALF_X_GE_Z = 3,
  AUTOMAP_CELL_HALF_SUM_LE = 4,
  AUTOMAP_CELL_HALF_Z_GE_X = 5,
  AUTOMAP_CELL_HALF_SUM_GE = 6,
  AUTOMAP_CELL_DOOR = 7,
  AUTOMAP_CELL_DOOR_OPEN = 8,
  AUTOMAP_CELL_CHASM = 9,
  AUTOMAP_CELL_HARP_BRIDGE = 10,
  AUTOMAP_CELL_HARP_BRIDGE_RAISED = 11,
};

enum AutomapHazard : std::uint8_t {
  AUTOMAP_HAZARD_NONE = 0,
  AUTOMAP_HAZARD_PIT = 1,
  AUTOMAP_HAZARD_POISON = 2,
  AUTOMAP_HAZARD_BOTTOMLESS = 3,
};

enum AutomapMarkerKind : std::uint8_t {
  AUTOMAP_MARKER_DOOR = 0,
  AUTOMAP_MARKER_LOCKED_DOOR = 1,
  AUTOMAP_MARKER_WARP = 2,
  AUTOMAP_MARKER_SAVE_POINT = 3,
  AUTOMAP_MARKER_FOUNTAIN = 4,
  AUTOMAP_MARKER_NPC = 5,
  AUTOMAP_MARKER_ITEM = 6,
  AUTOMAP_MARKER_CHEST = 7,
  AUTOMAP_MARKER_ENEMY = 8,
  AUTOMAP_MARKER_HARP_BRIDGE = 9,
};

struct AutomapSnapshot {
  std::int32_t serial;  // counts the publishes
  std::int32_t floor;   // 1 to 5; 0: no map (nothing below is current)
  bool owns_map;        // the player carries a map: the whole floor counts as seen
  float player_x, player_z;  // in cells
  float player_yaw;          // radians, 0 faces north (+z)
  std::uint8_t cells[AUTOMAP_SIZE * AUTOMAP_SIZE];    // AutomapCellClass of cell x + z * 100
  std::uint8_t hazards[AUTOMAP_SIZE * AUTOMAP_SIZE];  // AutomapHazard
  std::int32_t marker_count;  // 0 to 512
  AutomapMarker markers[AUTOMAP_MARKER_CAPACITY];  // in the order they were added
};

extern AutomapSnapshot snapshot;
extern std::uint8_t seen[AUTOMAP_FLOORS * AUTOMAP_BITMAP_BYTES];

AutomapSnapshot* automap_snapshot();
// Marks the cells the player sees now as explored. `cells_as_before`: the publisher vouches that
// the snapshot's cells are byte for byte as at the last call, so they need not be compared again.
void automap_published(bool cells_as_before = false);
void automap_reset();
bool automap_seen(int floor, int x, int z);
void automap_save(SaveSlot slot);
void automap_load(SaveSlot slot);
}  // namespace qv
