// src/game/render/automap_publish.cpp: publishes the current floor and the player's place to the automap.
#include "src/game/render/automap_publish.h"

#include <cstdint>
#include <cstring>

#include "port/platform/host/automap.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_update.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"

namespace {
constexpr int SIZE = QV_MAP_GRID_SIZE;
constexpr int CELLS = QV_MAP_GRID_CELLS;
constexpr int RIM_HEIGHT = 30;           // height bytes between a region and its rim
constexpr int BRIDGE_RAISED_STEPS = 6;   // height bytes from a bridge's final height
constexpr std::uint8_t ITEM_WATCHMAN_MAP = 55;
constexpr std::uint8_t ITEM_SORCERER_MAP = 73;
constexpr std::uint8_t NO_ITEM = 255;

struct WarpLink {
  int x, z, floor_a, floor_b;
};
constexpr WarpLink WARP_LINKS[] = {
    {29, 56, 1, 2}, {25, 11, 1, 3}, {39, 35, 1, 4}, {28, 18, 2, 3},
    {7, 22, 3, 4},  {43, 92, 3, 4}, {39, 69, 4, 5},
};

// The floor's regions of open cells, worked out again only when the grids they come from change.
struct FloorRegions {
  bool known;
  std::uint32_t grids_serial;  // map_grids_serial when they were found
  int player_cell;             // the cell the player's region was last looked up for, or -1
  std::int16_t player_region;  // its region, or -1
  std::int16_t group[CELLS];   // the cell's region; -1 for a closed cell
  bool walled_in[CELLS];       // by region: a higher rim and no lower rim
};
FloorRegions s_regions;
std::uint16_t s_queue[CELLS];
// The cell classes, hazards and warp cells as the grids give them, before doors and bridges;
// worked out again only when the regions, the player's region, the attributes or the floor change.
struct FloorCells {
  bool known;
  std::int32_t floor;
  std::int16_t player_region;
  std::uint32_t grids_serial;  // map_grids_serial when they were found
  int warp_count;
  std::uint8_t cells[CELLS];
  std::uint8_t hazards[CELLS];
  std::uint16_t warps[CELLS];  // in cell order
};
FloorCells s_cells;
// The snapshot's cells and hazards are the floor cells above, but for the cells the doors and
// bridges drew over, listed here; so a publish copies the floor cells only when they changed.
struct ShownCells {
  bool known;
  bool kept;            // this publish kept the last one's picture and drew over it again
  std::int32_t serial;  // of the publish that last wrote them
  int drawn_count;      // past the capacity: the whole picture is copied again
  std::uint16_t drawn[CELLS];
};
ShownCells s_shown;
// The cells the last publish drew over and the classes they were left with, when there were few
// enough: a publish that kept the picture and left the same cells with the same classes changed
// no cell.
constexpr int LAST_DRAWN_CAPACITY = 256;
struct LastDrawn {
  int count;
  std::uint16_t cells[LAST_DRAWN_CAPACITY];
  std::uint8_t classes[LAST_DRAWN_CAPACITY];
};
LastDrawn s_last_drawn;
// The yaw each door had when last seen idle, so a swinging door is classed by its closed place.
// Kept for the whole run, across publishes and floors.
std::uint16_t s_door_closed_yaw[QV_MAP_OBJECT_POOL_SIZE];

bool on_map(int x, int z) { return x >= 0 && x < SIZE && z >= 0 && z < SIZE; }

// A world position in cells; worked out only for the markers that show it (doors show their cells).
float in_cells(std::int32_t position) { return position / 2000.0f; }

// A door or bridge drawn over a floor cell.
void draw(qv::AutomapSnapshot& map, int cell, std::uint8_t cell_class) {
  map.cells[cell] = cell_class;
  if (s_shown.drawn_count < CELLS) s_shown.drawn[s_shown.drawn_count] = static_cast<std::uint16_t>(cell);
  ++s_shown.drawn_count;
}

void add_marker(qv::AutomapSnapshot& map, std::uint8_t kind, std::uint8_t label, float x, float z,
                const std::uint8_t (&items)[4] = {NO_ITEM, NO_ITEM, NO_ITEM, NO_ITEM}) {
  if (map.marker_count < 0 || map.marker_count >= qv::AUTOMAP_MARKER_CAPACITY) return;
  qv::AutomapMarker& m = map.markers[map.marker_count++];
  m.kind = kind;
  m.label = label;
  for (int i = 0; i < 4; ++i) m.items[i] = items[i];
  m.x = x;
  m.z = z;
}

// Splits the open cells into regions joined by steps lower than a rim, noting which are bounded
// by a higher rim and no lower rim. Rare, so kept out of the publish's own code.
[[gnu::cold, gnu::noinline]] void find_regions() {
  FloorRegions& r = s_regions;
  for (std::int16_t& g : r.group) g = -1;
  std::int16_t region = 0;
  for (int start = 0; start < CELLS; ++start) {
    if (map_collision_grid[start] == 0 || r.group[start] != -1) continue;
    int head = 0, tail = 0;
    bool higher = false, lower = false;
    r.group[start] = region;
    s_queue[tail++] = static_cast<std::uint16_t>(start);
    while (head < tail) {
      const int cell = s_queue[head++];
      const int x = cell % SIZE, z = cell / SIZE;
      const int height = map_floor_height_grid[cell];
      const int next[4][2] = {{x - 1, z}, {x + 1, z}, {x, z - 1}, {x, z + 1}};
      for (const auto& n : next) {
        if (!on_map(n[0], n[1])) continue;
        const int other = n[0] + n[1] * SIZE;
        if (map_collision_grid[other] == 0) continue;
        const int difference = map_floor_height_grid[other] - height;
        if (difference >= RIM_HEIGHT) {
          higher = true;
        } else if (difference <= -RIM_HEIGHT) {
          lower = true;
        } else if (r.group[other] == -1) {
          r.group[other] = region;
          s_queue[tail++] = static_cast<std::uint16_t>(other);
        }
      }
    }
    r.walled_in[region] = higher && !lower;
    ++region;
  }
}

// Regions of open cells bounded by a higher rim and no lower rim, without the player, are chasms.
// True when the regions changed.
bool find_chasms(int player_cell) {
  FloorRegions& r = s_regions;
  const bool changed = !r.known || r.grids_serial != map_grids_serial;
  if (changed) {
    find_regions();
    r.grids_serial = map_grids_serial;
    r.known = true;
  }
  if (changed || player_cell != r.player_cell) {
    r.player_cell = player_cell;
    r.player_region = player_cell >= 0 ? r.group[player_cell] : -1;
  }
  return changed;
}

bool chasm(int cell) {
  const std::int16_t region = s_regions.group[cell];
  return region >= 0 && region != s_regions.player_region && s_regions.walled_in[region];
}

std::uint8_t cell_class(int cell) {
  if (chasm(cell)) return qv::AUTOMAP_CELL_CHASM;
  const std::uint8_t collision = map_collision_grid[cell];
  if (collision == 0) {
    return map_cell_attribute_grid[cell] == QV_MAP_ATTRIBUTE_NONE ? qv::AUTOMAP_CELL_VOID : qv::AUTOMAP_CELL_WALL;
  }
  if (collision >= 2 && collision <= 5) return static_cast<std::uint8_t>(collision + 1);
  return qv::AUTOMAP_CELL_FLOOR;
}

std::uint8_t hazard(std::uint8_t attribute) {
  switch (attribute) {
    case ':': return qv::AUTOMAP_HAZARD_PIT;
    case '?': return qv::AUTOMAP_HAZARD_POISON;
    case ']': return qv::AUTOMAP_HAZARD_BOTTOMLESS;
    default: return qv::AUTOMAP_HAZARD_NONE;
  }
}

std::uint8_t warp_label(int floor, int x, int z) {
  for (const WarpLink& link : WARP_LINKS) {
    if (link.x != x || link.z != z) continue;
    if (floor == link.floor_a) return static_cast<std::uint8_t>(link.floor_b);
    if (floor == link.floor_b) return static_cast<std::uint8_t>(link.floor_a);
  }
  if (floor == 1 && x == 15 && z == 2) return 11;
  return 10;
}

// Rare, so kept out of the publish's own code.
[[gnu::cold, gnu::noinline]] void work_out_cells(int floor) {
  FloorCells& c = s_cells;
  c.warp_count = 0;
  for (int cell = 0; cell < CELLS; ++cell) {
    c.cells[cell] = cell_class(cell);
    const std::uint8_t attribute = map_cell_attribute_grid[cell];
    c.hazards[cell] = hazard(attribute);
    if (attribute == '@') c.warps[c.warp_count++] = static_cast<std::uint16_t>(cell);
  }
  c.grids_serial = map_grids_serial;
  c.floor = floor;
  c.player_region = s_regions.player_region;
  c.known = true;
}

void publish_cells(qv::AutomapSnapshot& map, int floor, bool regions_changed) {
  const FloorCells& c = s_cells;
  const bool changed = regions_changed || !c.known || c.floor != floor ||
                       c.player_region != s_regions.player_region || c.grids_serial != map_grids_serial;
  if (changed) work_out_cells(floor);
  // The snapshot still holds the last publish's picture unless someone else wrote it since.
  ShownCells& shown = s_shown;
  const bool kept = shown.known && !changed && shown.drawn_count <= CELLS &&
                    static_cast<std::uint32_t>(shown.serial) + 1u == static_cast<std::uint32_t>(map.serial);
  if (kept) {
    for (int i = 0; i < shown.drawn_count; ++i) map.cells[shown.drawn[i]] = c.cells[shown.drawn[i]];
  } else {
    std::memcpy(map.cells, c.cells, CELLS);
    std::memcpy(map.hazards, c.hazards, CELLS);
  }
  shown.known = true;
  shown.kept = kept;
  shown.serial = map.serial;
  shown.drawn_count = 0;
  for (int i = 0; i < c.warp_count; ++i) {
    const int x = c.warps[i] % SIZE, z = c.warps[i] / SIZE;
    add_marker(map, qv::AUTOMAP_MARKER_WARP, warp_label(floor, x, z), x + 0.5f, z + 0.5f);
  }
}

void publish_bridges(qv::AutomapSnapshot& map, int floor) {
  int first = 0, count = 0;
  if (floor == 2) count = 4;
  if (floor == 3) first = 4, count = 1;
  for (int n = first; n < first + count; ++n) {
    const QvFloorDeformSegment& s = effect_floor_deform_segment(n);
    const int step_x = static_cast<std::int8_t>(s.column_step), step_z = static_cast<std::int8_t>(s.row_step);
    for (int k = 0; k < s.cell_count; ++k) {
      const int x = s.column + k * step_x, z = s.row + k * step_z;
      if (!on_map(x, z)) continue;  // the segment bytes can point past the map
      const int cell = x + z * SIZE;
      draw(map, cell,
           map_floor_height_grid[cell] + BRIDGE_RAISED_STEPS >= s.end_height
               ? qv::AUTOMAP_CELL_HARP_BRIDGE_RAISED
               : qv::AUTOMAP_CELL_HARP_BRIDGE);
    }
    const float half = (s.cell_count - 1) / 2.0f;
    add_marker(map, qv::AUTOMAP_MARKER_HARP_BRIDGE, 0, s.column + 0.5f + step_x * half, s.row + 0.5f + step_z * half);
  }
}

// Whether the collision grid closes the cell, told by the cell's floor class: the floor cells are
// worked out from the grids as they are now, and void and wall are the closed cells' classes (a
// chasm is open). A door's cells were just drawn over from there, so this reads no new memory.
bool closed(int cell) { return s_cells.cells[cell] <= qv::AUTOMAP_CELL_WALL; }

// True when the picture is byte for byte the last publish's; notes what this one drew.
bool cells_as_before(const qv::AutomapSnapshot& map) {
  const ShownCells& shown = s_shown;
  LastDrawn& last = s_last_drawn;
  const int count = shown.drawn_count;
  bool same = shown.kept && count == last.count && count <= LAST_DRAWN_CAPACITY;
  for (int i = 0; same && i < count; ++i)
    same = last.cells[i] == shown.drawn[i] && last.classes[i] == map.cells[shown.drawn[i]];
  if (same) return true;
  last.count = count;
  for (int i = 0; i < count && i < LAST_DRAWN_CAPACITY; ++i) {
    last.cells[i] = shown.drawn[i];
    last.classes[i] = map.cells[shown.drawn[i]];
  }
  return false;
}

void publish_door(qv::AutomapSnapshot& map, int slot, const QvMapObject& o, bool hinged) {
  std::uint16_t yaw = s_door_closed_yaw[slot];
  if (o.action == QV_MAP_OBJECT_OP_NONE) {
    yaw = static_cast<std::uint16_t>(o.rotation.vy);
    s_door_closed_yaw[slot] = yaw;
  }
  const int q = ((yaw + 512) >> 10) & 3;
  const int x = o.cell_x, z = o.cell_z;
  if (hinged && q == 2 && x == 0) return;
  static constexpr int HINGED[4][4] = {{1, 0, 1, -1}, {0, 1, 1, 1}, {-1, 0, -1, 1}, {0, -1, -1, -1}};
  static constexpr int LIFT[4][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, -1}, {0, 0, -1, 0}};
  const int(&d)[4] = hinged ? HINGED[q] : LIFT[q];
  const int ax = x + d[0], az = z + d[1], bx = x + d[2], bz = z + d[3];
  bool any = false;
  for (const auto& c : {std::pair{ax, az}, std::pair{bx, bz}}) {
    if (!on_map(c.first, c.second)) continue;
    const int cell = c.first + c.second * SIZE;
    draw(map, cell, closed(cell) ? qv::AUTOMAP_CELL_DOOR : qv::AUTOMAP_CELL_DOOR_OPEN);
    any = true;
  }
  if (!any) return;
  const std::uint8_t link = o.link.link_id;
  add_marker(map, link != QV_MAP_OBJECT_LINK_NONE ? qv::AUTOMAP_MARKER_LOCKED_DOOR : qv::AUTOMAP_MARKER_DOOR, link,
             (ax + bx) / 2.0f + 0.5f, (az + bz) / 2.0f + 0.5f);
}

void publish_container(qv::AutomapSnapshot& map, const QvMapObject& o, const std::uint8_t (&items)[4],
                       std::uint8_t label) {
  if (items[0] == NO_ITEM && items[1] == NO_ITEM && items[2] == NO_ITEM && items[3] == NO_ITEM) return;
  add_marker(map, qv::AUTOMAP_MARKER_CHEST, label, in_cells(o.position.vx), in_cells(o.position.vz), items);
}

// Walks the marked slots only (every used one is marked), in slot order.
void publish_objects(qv::AutomapSnapshot& map) {
  map_object_pool_check_marks();
  pool_slots_walk(map_object_pool_used, [&](int slot) {
    const QvMapObject& o = map_object_state.objects[slot];
    if (o.object_id == QV_MAP_OBJECT_FREE) return false;
    const QvMapObjectLink& l = o.link;
    const auto spawn_low = static_cast<std::uint8_t>(l.spawn_sequence & 0xFF);
    const auto spawn_high = static_cast<std::uint8_t>(l.spawn_sequence >> 8);
    switch (map_object_state.definitions.entries[o.object_id].behavior_type) {
      case QV_MAP_OBJECT_OP_HINGED_DOOR: publish_door(map, slot, o, true); break;
      case QV_MAP_OBJECT_OP_LIFT_DOOR:
      case QV_MAP_OBJECT_OP_03: publish_door(map, slot, o, false); break;
      case QV_MAP_OBJECT_OP_HINGED_CONTAINER: {
        const std::uint8_t items[4] = {l.action_parameter, spawn_low, spawn_high,
                                       static_cast<std::uint8_t>(l.vertical_velocity & 0xFF)};
        publish_container(map, o, items, l.link_id);
        break;
      }
      case QV_MAP_OBJECT_OP_ITEM_CONTAINER: {
        const std::uint8_t items[4] = {l.link_id, l.action_parameter, spawn_low, spawn_high};
        publish_container(map, o, items, 255);
        break;
      }
      case QV_MAP_OBJECT_OP_RESTORE_POINT:
        add_marker(map, qv::AUTOMAP_MARKER_FOUNTAIN, l.link_id == QV_MAP_OBJECT_LINK_NONE ? 1 : 0, in_cells(o.position.vx),
                   in_cells(o.position.vz));
        break;
      case QV_MAP_OBJECT_OP_SAVE_POINT:
        add_marker(map, qv::AUTOMAP_MARKER_SAVE_POINT, 0, in_cells(o.position.vx), in_cells(o.position.vz));
        break;
      case QV_MAP_OBJECT_OP_ITEM_PICKUP:
      case QV_MAP_OBJECT_OP_GOLD_PICKUP:
        add_marker(map, qv::AUTOMAP_MARKER_ITEM, 0, in_cells(o.position.vx), in_cells(o.position.vz),
                   {o.object_id, NO_ITEM, NO_ITEM, NO_ITEM});
        break;
      default: break;
    }
    return true;
  });
}

// Walks the marked characters only (every active one is marked), in slot order.
void publish_characters(qv::AutomapSnapshot& map) {
  map_events_check_marks();
  pool_slots_walk(map_events_maybe_active, [&](int slot) {
    const QvMapEvent& e = map_runtime_state.events[slot];
    if (e.state != QV_MAP_EVENT_ACTIVE) return false;
    add_marker(map, qv::AUTOMAP_MARKER_NPC, e.character_id, in_cells(e.home_x), in_cells(e.home_z));
    return true;
  });
}

bool is_item(std::uint8_t id) { return id < 80 || (id >= 160 && id <= 254); }

void publish_actors(qv::AutomapSnapshot& map) {
  actor_pool_check_marks();
  pool_slots_walk(actor_pool_used, [&](int slot) {
    const QvActor& a = actor_state.actors[slot];
    if (a.slot_state == QV_ACTOR_SLOT_FREE) return false;
    const bool drop = a.slot_state != QV_ACTOR_SLOT_DYNAMIC && a.slot_state != QV_ACTOR_SLOT_RESPAWNING &&
                      is_item(a.death_drop_object_id) && a.death_drop_object_id != 99;
    const std::uint8_t carried = drop ? static_cast<std::uint8_t>(a.death_drop_object_id) : NO_ITEM;
    if (a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE && a.action != QV_ACTOR_ACTION_DYING &&
        a.action != QV_ACTOR_ACTION_POST_DEATH) {
      add_marker(map, qv::AUTOMAP_MARKER_ENEMY, 0, in_cells(a.position.vx), in_cells(a.position.vz),
                 {carried, NO_ITEM, NO_ITEM, NO_ITEM});
    } else if (drop && (a.lifecycle == QV_ACTOR_LIFECYCLE_DORMANT ||
                        a.lifecycle == QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT)) {
      add_marker(map, qv::AUTOMAP_MARKER_ENEMY, 0, a.tile_x + 0.5f, a.tile_z + 0.5f,
                 {carried, NO_ITEM, NO_ITEM, NO_ITEM});
    }
    return true;
  });
}
}  // namespace

void automap_publish() {
  qv::AutomapSnapshot& map = qv::snapshot;
  map.serial = static_cast<std::int32_t>(static_cast<std::uint32_t>(map.serial) + 1u);
  const std::int32_t floor = player_state.progress_state.current_floor;
  if (floor < 1 || floor > qv::AUTOMAP_FLOORS) {
    map.floor = 0;
    return;
  }
  map.floor = floor;
  const std::uint8_t* carried = item_stock[QV_ITEM_STOCK_PLAYER];
  map.owns_map = carried[ITEM_WATCHMAN_MAP] != 0 || carried[ITEM_SORCERER_MAP] != 0;
  map.player_x = static_cast<float>(player_state.camera_position.vx) / 2000.0f;
  map.player_z = static_cast<float>(player_state.camera_position.vz) / 2000.0f;
  map.player_yaw = static_cast<float>(player_state.camera_rotation.vy & 0xFFF) * 0.0015339808f;
  map.marker_count = 0;
  const int px = static_cast<int>(map.player_x), pz = static_cast<int>(map.player_z);
  publish_cells(map, floor, find_chasms(on_map(px, pz) ? px + pz * SIZE : -1));
  publish_bridges(map, floor);
  publish_objects(map);
  publish_characters(map);
  publish_actors(map);
  qv::automap_published(cells_as_before(map));
}
