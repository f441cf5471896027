// tests/game/render/automap_publish_test.cpp: the floor picture published for the automap: cell classes,
// chasms, hazards, warps, doors, containers, bridges, people and enemies.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "generated/raw_layer.h"
#include "port/platform/host/automap.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/render/automap_publish.h"
#include "src/game/effects/effect_update.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_drops.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/map_object_builder.h"
#include "tests/support/world_builder.h"

namespace {
// The grids and the published picture are stored row by row, with the index x + z * N.
constexpr int N = QV_MAP_GRID_SIZE;

// Starts from an empty world, so each marker or special cell in the published picture comes from
// what the test placed. Tests write the grids or slots, publish, and read the snapshot.
class AutomapPublish : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(map_collision_grid.bytes(), 1, sizeof map_collision_grid);
    std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
    std::memset(map_cell_attribute_grid.bytes(), 0, sizeof map_cell_attribute_grid);
    map_object_pool_reset_module_state();
    // Each slot is written as free after the reset, so that no test finds an object, actor or
    // character it did not place.
    for (QvMapObject& o : map_object_state.objects) o.object_id = QV_MAP_OBJECT_FREE;
    actor_pool_reset_module_state();
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
    map_events_reset_module_state();
    for (QvMapEvent& e : map_runtime_state.events) e.state = static_cast<QvMapEventState>(0);
    effect_update_reset_module_state();
    std::memset(item_stock, 0, sizeof item_stock);
    // Clears the picture a former test left, along with its serial and markers.
    std::memset(qv::automap_snapshot(), 0, sizeof(qv::AutomapSnapshot));
    floor(1);
    at(50, 50);
    // The writes above go straight to the grids' bytes, which the publisher does not notice by
    // itself. A test that does the same has to call this before it publishes.
    map_grids_changed();
  }
  static void floor(int f) { player_state.progress_state.current_floor = static_cast<QvFloorId>(f); }
  // The centre of the cell: 50 becomes 101000, which is published as 50.5.
  static void at(int x, int z) { player_state.camera_position = {x * 2000 + 1000, 0, z * 2000 + 1000, 0}; }
  // Returns a reference, so it serves to write a cell as well. Such a write needs
  // map_grids_changed afterwards.
  static std::uint8_t& cell(std::uint8_t* grid, int x, int z) { return grid[x + z * N]; }
  // Reads the published picture and not the grid, so a change shows only after the next publish.
  static int shown(int x, int z) { return qv::automap_snapshot()->cells[x + z * N]; }
  // The behaviour is stored in the definition and shared by all objects with the same id. The
  // returned reference lets the test fill in cell, position, rotation and link.
  static QvMapObject& object(int slot, std::uint8_t id, std::uint8_t behaviour) {
    map_object_state.definitions.entries[id].behavior_type =
        static_cast<QvMapObjectOperation>(behaviour);
    QvMapObject& o = map_object_state.objects[slot];
    o = {};
    o.object_id = static_cast<QvObjectId>(id);
    // A publish looks only at slots marked as used, so an object without this mark would not be
    // drawn.
    map_object_pool_mark_used(slot);
    o.action = QV_MAP_OBJECT_OP_NONE;
    // A link id of 255 stands for no link and item bytes of 255 for no item; tests that need a
    // lock or contents replace them.
    o.link = qvtest::map_link(255, 255, 0xFFFF, 0xFF, 0, 0);
    return o;
  }
  static const qv::AutomapMarker& marker(int i) { return qv::automap_snapshot()->markers[i]; }
};

TEST_F(AutomapPublish, OtherFloorsOnlyCountThePublish) {
  for (int f : {0, 6}) {
    floor(f);
    // Read inside the loop, since the serial goes on counting from one case to the next.
    const int before = qv::automap_snapshot()->serial;
    automap_publish();
    // The serial rises although nothing is drawn, so a reader can still tell that a publish took
    // place.
    EXPECT_EQ(qv::automap_snapshot()->serial, before + 1);
    EXPECT_EQ(qv::automap_snapshot()->floor, 0);
    EXPECT_EQ(shown(0, 0), 0);
  }
}

TEST_F(AutomapPublish, ClassesHazardsAndPlayer) {
  cell(map_collision_grid.bytes(), 1, 0) = 0;
  cell(map_collision_grid.bytes(), 2, 0) = 0;
  // Both cells are blocked, but this attribute makes the second one void and not wall.
  cell(map_cell_attribute_grid.bytes(), 2, 0) = QV_MAP_ATTRIBUTE_NONE;
  // Collision kinds 2 to 6 go to x 3 to 7 of row 1.
  for (int k = 2; k <= 6; ++k)
    cell(map_collision_grid.bytes(), k + 1, 1) = static_cast<std::uint8_t>(k);
  // The attribute bytes for a pit, poison and a bottomless pit, in this order.
  cell(map_cell_attribute_grid.bytes(), 0, 2) = ':';
  cell(map_cell_attribute_grid.bytes(), 1, 2) = '?';
  cell(map_cell_attribute_grid.bytes(), 2, 2) = ']';
  // Having this item in the player's own stock is what sets owns_map.
  item_stock[QV_ITEM_STOCK_PLAYER][73] = 1;
  // A quarter turn plus a full turn of 4096. The full turn has to drop out and leave half of pi.
  player_state.camera_rotation.vy = 1024 + 4096;
  map_grids_changed();
  automap_publish();
  const qv::AutomapSnapshot& m = *qv::automap_snapshot();
  EXPECT_EQ(m.floor, 1);
  EXPECT_TRUE(m.owns_map);
  EXPECT_FLOAT_EQ(m.player_x, 50.5f);
  EXPECT_NEAR(m.player_yaw, 1.5707963f, 1e-5);
  EXPECT_EQ(shown(0, 0), qv::AUTOMAP_CELL_FLOOR);
  EXPECT_EQ(shown(1, 0), qv::AUTOMAP_CELL_WALL);
  EXPECT_EQ(shown(2, 0), qv::AUTOMAP_CELL_VOID);
  const int halves[] = {3, 4, 5, 6, 2};  // collision 2 to 5, then 6 (above 5) is open floor
  for (int k = 0; k < 5; ++k) EXPECT_EQ(shown(k + 3, 1), halves[k]) << k;
  EXPECT_EQ(m.hazards[0 + 2 * N], qv::AUTOMAP_HAZARD_PIT);
  EXPECT_EQ(m.hazards[1 + 2 * N], qv::AUTOMAP_HAZARD_POISON);
  EXPECT_EQ(m.hazards[2 + 2 * N], qv::AUTOMAP_HAZARD_BOTTOMLESS);
  EXPECT_EQ(m.hazards[3 + 2 * N], qv::AUTOMAP_HAZARD_NONE);
  // Hazards colour their cells and add no markers.
  EXPECT_EQ(m.marker_count, 0);
}

// A region becomes a chasm when the floor around it lies at least 30 higher, nothing beside it
// lies lower and the player is not in it. Each case but the first breaks one of these conditions.
TEST_F(AutomapPublish, ChasmsAreSunkenRegionsWithoutThePlayer) {
  struct Case {
    const char* what;
    int rim;          // height byte of the floor around the pit (the pit is 0)
    bool player_in;   // the player stands in the pit
    bool deeper;      // one pit neighbour lies 30 below the pit
    bool chasm;
  };
  const Case cases[] = {
      {"pit", 30, false, false, true},     {"player in pit", 30, true, false, false},
      {"deeper neighbour", 30, false, true, false}, {"ledge of 29", 29, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand, since each case needs fresh grids and the player back in cell (50, 50).
    SetUp();
    // Heights are unsigned bytes, so the pit is raised to 30 where something has to lie 30 below
    // it.
    const int pit_byte = c.deeper ? 30 : 0;
    std::memset(map_floor_height_grid.bytes(), pit_byte + c.rim, sizeof map_floor_height_grid);
    for (int z = 10; z < 12; ++z)
      for (int x = 10; x < 12; ++x)
        cell(map_floor_height_grid.bytes(), x, z) = static_cast<std::uint8_t>(pit_byte);
    if (c.deeper) {
      cell(map_floor_height_grid.bytes(), 9, 10) = 0;  // walled in, so only the pit touches it
      // The three walls leave (10, 10) as the only open neighbour of the deeper cell.
      for (auto [x, z] : {std::pair{8, 10}, std::pair{9, 9}, std::pair{9, 11}})
        cell(map_collision_grid.bytes(), x, z) = 0;
    }
    // The player stands in (11, 11), and the deeper cell touches only (10, 10), yet both cells are
    // checked below: the answer holds for the whole region.
    if (c.player_in) at(11, 11);
    map_grids_changed();
    automap_publish();
    EXPECT_EQ(shown(10, 10) == qv::AUTOMAP_CELL_CHASM, c.chasm);
    EXPECT_EQ(shown(11, 11) == qv::AUTOMAP_CELL_CHASM, c.chasm);
    EXPECT_EQ(shown(30, 30), qv::AUTOMAP_CELL_FLOOR);
  }
}

// Each publish after a change to the grids shows them as they are then, however little changed.
TEST_F(AutomapPublish, EachPublishShowsTheGridsAsTheyAreNow) {
  // A first publish draws the whole picture, so the later ones have to bring an existing picture
  // up to date.
  automap_publish();
  EXPECT_EQ(shown(10, 10), qv::AUTOMAP_CELL_FLOOR);
  // The whole map rises to 30 and one cell stays at 0, which is just deep enough for a chasm.
  std::memset(map_floor_height_grid.bytes(), 30, sizeof map_floor_height_grid);
  cell(map_floor_height_grid.bytes(), 10, 10) = 0;  // a pit opens
  map_grids_changed();
  automap_publish();
  EXPECT_EQ(shown(10, 10), qv::AUTOMAP_CELL_CHASM);
  at(10, 10);  // the player steps down into it
  // No grid changed here. The player's cell alone has to turn the chasm back into floor.
  automap_publish();
  EXPECT_EQ(shown(10, 10), qv::AUTOMAP_CELL_FLOOR);
  cell(map_cell_attribute_grid.bytes(), 20, 20) = '?';
  cell(map_cell_attribute_grid.bytes(), 21, 20) = '@';
  map_grids_changed();
  automap_publish();
  EXPECT_EQ(qv::automap_snapshot()->hazards[20 + 20 * N], qv::AUTOMAP_HAZARD_POISON);
  // Of the two attributes only the warp '@' makes a marker; '?' is a hazard.
  ASSERT_EQ(qv::automap_snapshot()->marker_count, 1);
  EXPECT_FLOAT_EQ(marker(0).x, 21.5f);
  cell(map_collision_grid.bytes(), 30, 30) = 0;
  map_grids_changed();
  automap_publish();
  EXPECT_EQ(shown(30, 30), qv::AUTOMAP_CELL_WALL);
  EXPECT_EQ(qv::automap_snapshot()->marker_count, 1);  // the warp is shown again, once
  // A picture overwritten by someone else is drawn whole again.
  std::memset(qv::automap_snapshot(), 0, sizeof(qv::AutomapSnapshot));
  // Nothing was reported as changed, so the publisher has to notice from the picture itself that
  // it is no longer its own.
  automap_publish();
  EXPECT_EQ(shown(30, 30), qv::AUTOMAP_CELL_WALL);
  EXPECT_EQ(shown(10, 10), qv::AUTOMAP_CELL_FLOOR);
  EXPECT_EQ(qv::automap_snapshot()->hazards[20 + 20 * N], qv::AUTOMAP_HAZARD_POISON);
}

// The game's own writes to the grids (door edges, copied regions) need no word from the caller.
TEST_F(AutomapPublish, TheGamesGridWritesShowAtTheNextPublish) {
  // Draws the picture before the changes. Neither write below is followed by map_grids_changed,
  // which is what this test is about.
  automap_publish();
  QvMapObject& lift = object(0, 120, QV_MAP_OBJECT_OP_LIFT_DOOR);
  lift.cell_x = 30;
  lift.cell_z = 30;
  map_object_mark_collision_edge(&lift, QV_MAP_CELL_BLOCKED, 0);  // (30, 30) and (30, 31)
  // The door is removed so that its blocked cells show as the walls they are in the grid and not
  // as a door.
  lift.object_id = QV_MAP_OBJECT_FREE;
  automap_publish();
  EXPECT_EQ(shown(30, 31), qv::AUTOMAP_CELL_WALL);
  // The region is one cell wide and two deep, from (30, 30) to (60, 60), so the blocked (30, 31)
  // lands on (60, 61).
  map_copy_regions[0] = {30, 30, 60, 60, 1, 2};
  map_apply_copy_region(QV_MAP_COPY_FLOOR1_GRAVESTONE);
  automap_publish();
  EXPECT_EQ(shown(60, 61), qv::AUTOMAP_CELL_WALL);
  map_object_pool_reset_module_state();
}

TEST_F(AutomapPublish, WarpLabelsNameTheOtherFloor) {
  cell(map_cell_attribute_grid.bytes(), 29, 56) = '@';
  cell(map_cell_attribute_grid.bytes(), 15, 2) = '@';
  cell(map_cell_attribute_grid.bytes(), 70, 70) = '@';
  map_grids_changed();
  struct Case { int floor, label_29_56, label_15_2, markers; };
  // The floor changes without a word about the grids, and the labels must still follow it. The
  // bridges' markers come after the three warps, which gives 3 + 4 = 7 on floor 2.
  for (const Case& c : {Case{1, 2, 11, 3}, Case{2, 1, 10, 7}}) {  // floor 2 adds its four bridges
    floor(c.floor);
    automap_publish();
    ASSERT_EQ(qv::automap_snapshot()->marker_count, c.markers);
    // The indices are 215 for (15, 2), 5629 for (29, 56) and 7070 for (70, 70).
    EXPECT_EQ(marker(0).label, c.label_15_2);  // index order: (15, 2) comes first
    EXPECT_EQ(marker(1).label, c.label_29_56);
    EXPECT_EQ(marker(2).label, 10);
    EXPECT_EQ(marker(1).kind, qv::AUTOMAP_MARKER_WARP);
    EXPECT_FLOAT_EQ(marker(1).x, 29.5f);
    EXPECT_FLOAT_EQ(marker(1).z, 56.5f);
    // A warp holds nothing, so its item bytes are 255.
    EXPECT_EQ(marker(1).items[0], 255);
  }
}

// A door covers two cells, chosen by its cell and its quadrant, which is the rotation in steps of
// 1024. It shows as closed where those cells are blocked and as open where they can be walked.
TEST_F(AutomapPublish, DoorsMarkTheirQuadrantCells) {
  QvMapObject& hinged = object(0, 119, QV_MAP_OBJECT_OP_HINGED_DOOR);
  hinged.cell_x = 10;
  hinged.cell_z = 20;
  // In quadrant 0 a hinged door at (10, 20) covers (11, 20) and (11, 19). Both are blocked, so it
  // shows closed.
  cell(map_collision_grid.bytes(), 11, 20) = 0;
  cell(map_collision_grid.bytes(), 11, 19) = 0;
  QvMapObject& lift = object(1, 120, QV_MAP_OBJECT_OP_LIFT_DOOR);
  lift.cell_x = 30;
  lift.cell_z = 30;
  lift.rotation.vy = 1024;  // quadrant 1: (30, 30) and (31, 30)
  // A link id other than 255 makes the marker a locked door with that id as its label, even while
  // the cells show the door open.
  lift.link.link_id = 7;
  QvMapObject& edge = object(2, 119, QV_MAP_OBJECT_OP_HINGED_DOOR);
  // Its cells would lie at x -1. It gets neither cells nor a marker, which is why two markers are
  // expected below.
  edge.rotation.vy = 2048;  // quadrant 2 at x 0: skipped
  map_grids_changed();
  automap_publish();
  EXPECT_EQ(shown(11, 20), qv::AUTOMAP_CELL_DOOR);
  EXPECT_EQ(shown(11, 19), qv::AUTOMAP_CELL_DOOR);
  EXPECT_EQ(shown(30, 30), qv::AUTOMAP_CELL_DOOR_OPEN);
  EXPECT_EQ(shown(31, 30), qv::AUTOMAP_CELL_DOOR_OPEN);
  ASSERT_EQ(qv::automap_snapshot()->marker_count, 2);
  EXPECT_EQ(marker(0).kind, qv::AUTOMAP_MARKER_DOOR);
  EXPECT_EQ(marker(0).label, 255);
  EXPECT_FLOAT_EQ(marker(0).x, 11.5f);
  // The marker sits in the middle of the two cells: halfway across column 11, on the border
  // between rows 19 and 20.
  EXPECT_FLOAT_EQ(marker(0).z, 20.0f);
  EXPECT_EQ(marker(1).kind, qv::AUTOMAP_MARKER_LOCKED_DOOR);
  EXPECT_EQ(marker(1).label, 7);
  EXPECT_FLOAT_EQ(marker(1).x, 31.0f);

  // A swinging door keeps the quadrant it had when last idle.
  lift.rotation.vy = 0;
  lift.action = QV_MAP_OBJECT_OP_LIFT_DOOR;
  automap_publish();
  EXPECT_EQ(shown(31, 30), qv::AUTOMAP_CELL_DOOR_OPEN);
  EXPECT_EQ(shown(30, 31), qv::AUTOMAP_CELL_FLOOR);

  // Idle in its other quadrant, it shows there, and the cells it left show the floor again.
  lift.action = QV_MAP_OBJECT_OP_NONE;
  // The hinged door goes too. Its cells are still blocked in the grid, so they turn into walls.
  hinged.object_id = QV_MAP_OBJECT_FREE;
  automap_publish();
  EXPECT_EQ(shown(30, 31), qv::AUTOMAP_CELL_DOOR_OPEN);
  EXPECT_EQ(shown(31, 30), qv::AUTOMAP_CELL_FLOOR);
  EXPECT_EQ(shown(11, 20), qv::AUTOMAP_CELL_WALL);
  EXPECT_EQ(shown(11, 19), qv::AUTOMAP_CELL_WALL);
}

// The explored cells follow the door: once it opens, a player standing still sees through it.
TEST_F(AutomapPublish, AnOpeningDoorShowsTheCellsBehindIt) {
  // Forgets the explored cells, which otherwise last from one test to the next.
  qv::automap_reset();
  for (int z = 40; z <= 60; ++z) cell(map_collision_grid.bytes(), 53, z) = 0;  // a wall east of the player
  QvMapObject& door = object(0, 119, QV_MAP_OBJECT_OP_HINGED_DOOR);
  // The player stands at (50, 50), so the door lies straight ahead in the wall, three cells to the
  // east.
  door.cell_x = 52;  // its cells: (53, 50) and (53, 49)
  door.cell_z = 50;
  map_grids_changed();
  // Several publishes, to show that time alone does not let the player see through a closed door.
  for (int update = 0; update < 3; ++update) automap_publish();
  EXPECT_EQ(shown(53, 50), qv::AUTOMAP_CELL_DOOR);
  EXPECT_FALSE(qv::automap_seen(1, 55, 50));
  // The door is opened by making its cells walkable; the object itself is not touched.
  cell(map_collision_grid.bytes(), 53, 50) = 1;
  cell(map_collision_grid.bytes(), 53, 49) = 1;
  map_grids_changed();
  automap_publish();
  EXPECT_EQ(shown(53, 50), qv::AUTOMAP_CELL_DOOR_OPEN);
  // The player has not moved, so sight has to be worked out again because the cells changed. (55,
  // 50) lies two cells behind the door.
  EXPECT_TRUE(qv::automap_seen(1, 55, 50));
}

TEST_F(AutomapPublish, FullMarkerListStillClassesDoors) {
  // 512 warps fill the marker list to its end before the doors get their turn.
  for (int i = 0; i < 512; ++i) map_cell_attribute_grid[i] = static_cast<QvMapAttribute>('@');
  QvMapObject& door = object(0, 119, QV_MAP_OBJECT_OP_HINGED_DOOR);
  door.cell_x = 10;
  door.cell_z = 20;
  cell(map_collision_grid.bytes(), 11, 20) = 0;
  // One warp more than fits; it has to be dropped and not written past the list.
  map_cell_attribute_grid[600] = static_cast<QvMapAttribute>('@');
  map_grids_changed();
  automap_publish();
  EXPECT_EQ(qv::automap_snapshot()->marker_count, 512);
  // The door finds no room for a marker, but its cells are drawn all the same.
  EXPECT_EQ(shown(11, 20), qv::AUTOMAP_CELL_DOOR);
  // The last entry is still a warp, so the door has not replaced it.
  EXPECT_EQ(marker(511).kind, qv::AUTOMAP_MARKER_WARP);
}

TEST_F(AutomapPublish, ContainersPickupsAndPlaces) {
  QvMapObject& empty = object(0, 40, QV_MAP_OBJECT_OP_HINGED_CONTAINER);
  // It has a link id but all four of its items are empty, so it gets no marker and the chest comes
  // first.
  empty.link.link_id = 3;
  QvMapObject& chest = object(1, 41, QV_MAP_OBJECT_OP_HINGED_CONTAINER);
  // The items are packed: 20 alone, then 0xFF15 with the low byte first as 0x15 and 0xFF, then
  // 0x16 from 0x0016. The empty third place is kept, so the items do not move up.
  chest.link = qvtest::map_link(3, 20, 0xFF15, 0x0016, 0, 0);
  chest.position = {4000, 0, 6000, 0};
  QvMapObject& box = object(2, 42, QV_MAP_OBJECT_OP_ITEM_CONTAINER);
  // For this kind the link id is the item itself: 30 comes out as the first item, and the label
  // stays 255.
  box.link = qvtest::map_link(30, 255, 0xFFFF, 0, 0, 0);
  object(3, 43, QV_MAP_OBJECT_OP_RESTORE_POINT);
  object(4, 44, QV_MAP_OBJECT_OP_SAVE_POINT);
  // A pickup has no contents, so its own object id, 45, is shown as the item.
  object(5, 45, QV_MAP_OBJECT_OP_GOLD_PICKUP);
  // This behaviour has no marker, which makes five markers from seven objects.
  object(6, 46, QV_MAP_OBJECT_OP_COPY_REGION);
  automap_publish();
  ASSERT_EQ(qv::automap_snapshot()->marker_count, 5);
  const qv::AutomapMarker& c = marker(0);
  EXPECT_EQ(c.kind, qv::AUTOMAP_MARKER_CHEST);
  EXPECT_EQ(c.label, 3);
  EXPECT_EQ(c.items[0], 20);
  EXPECT_EQ(c.items[1], 0x15);
  EXPECT_EQ(c.items[2], 0xFF);
  EXPECT_EQ(c.items[3], 0x16);
  EXPECT_FLOAT_EQ(c.x, 2.0f);
  EXPECT_FLOAT_EQ(c.z, 3.0f);
  EXPECT_EQ(marker(1).label, 255);
  EXPECT_EQ(marker(1).items[0], 30);
  EXPECT_EQ(marker(2).kind, qv::AUTOMAP_MARKER_FOUNTAIN);
  EXPECT_EQ(marker(2).label, 1);
  EXPECT_EQ(marker(3).kind, qv::AUTOMAP_MARKER_SAVE_POINT);
  EXPECT_EQ(marker(4).kind, qv::AUTOMAP_MARKER_ITEM);
  EXPECT_EQ(marker(4).items[0], 45);
}

TEST_F(AutomapPublish, BridgesSkipCellsPastTheMap) {
  floor(2);
  // Clears all four segments, so that only the first one has a length.
  for (int n = 0; n < 4; ++n) floor_deform_segments[n] = {};
  // The segment starts at (97, 5) and runs 5 cells in steps of +1 in x.
  floor_deform_segments[0] = {97, 5, 1, 0, 5, 0, 40};  // cells 97 to 101 of row 5: two lie past the map
  cell(map_floor_height_grid.bytes(), 97, 5) = 34;
  cell(map_floor_height_grid.bytes(), 98, 5) = 33;
  map_grids_changed();
  automap_publish();
  // The raised state is decided cell by cell: height 34 counts as raised here and 33 does not.
  EXPECT_EQ(shown(97, 5), qv::AUTOMAP_CELL_HARP_BRIDGE_RAISED);
  EXPECT_EQ(shown(98, 5), qv::AUTOMAP_CELL_HARP_BRIDGE);
  EXPECT_EQ(shown(99, 5), qv::AUTOMAP_CELL_HARP_BRIDGE);
  // (100, 5) would have the index 100 + 5 * 100 = 600, which is (0, 6). Each cell therefore needs
  // a test of x and z and not just of the index.
  EXPECT_EQ(shown(0, 6), qv::AUTOMAP_CELL_FLOOR);  // 100 would have wrapped to the next row
  ASSERT_EQ(qv::automap_snapshot()->marker_count, 4);
  EXPECT_EQ(marker(0).kind, qv::AUTOMAP_MARKER_HARP_BRIDGE);
  // The marker sits at the segment's middle cell, 97 + 5 / 2 = 99, even though the bridge is cut
  // off at the edge.
  EXPECT_FLOAT_EQ(marker(0).x, 99.5f);
  EXPECT_FLOAT_EQ(marker(0).z, 5.5f);
  EXPECT_FLOAT_EQ(marker(1).x, 0.5f);  // a segment of length 0 still has its marker
}

TEST_F(AutomapPublish, CharactersAndEnemies) {
  QvMapEvent& e = map_runtime_state.events[3];
  e.state = static_cast<QvMapEventState>(1);
  e.character_id = static_cast<QvCharacterId>(9);
  // Characters are shown at their home: 5000 / 2000 = 2.5.
  e.home_x = 5000;
  e.home_z = 7000;
  QvActor& active = actor_state.actors[0];
  active.slot_state = QV_ACTOR_SLOT_PERSISTENT;
  active.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  // The marker carries the item the enemy would drop.
  active.death_drop_object_id = static_cast<QvObjectId>(12);
  active.position = {3000, 0, 9000, 0};
  QvActor& dying = actor_state.actors[1];
  // Copied after the active actor is complete, so the two differ only in the lines below.
  dying = active;
  dying.action = QV_ACTOR_ACTION_DYING;  // no drop counts for its slot kind below
  dying.slot_state = QV_ACTOR_SLOT_DYNAMIC;
  QvActor& dormant = actor_state.actors[2];
  dormant = active;
  dormant.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
  dormant.death_drop_object_id = static_cast<QvObjectId>(170);
  // A dormant actor is shown at the centre of its tile, (4.5, 6.5). The position copied from the
  // active one, (1.5, 4.5), is not used.
  dormant.tile_x = 4;
  dormant.tile_z = 6;
  QvActor& unarmed = actor_state.actors[3];
  unarmed = dormant;
  // It differs from the dormant actor only in its drop, 99 and not 170, and gets no marker.
  unarmed.death_drop_object_id = static_cast<QvObjectId>(99);
  automap_publish();
  ASSERT_EQ(qv::automap_snapshot()->marker_count, 3);
  EXPECT_EQ(marker(0).kind, qv::AUTOMAP_MARKER_NPC);
  EXPECT_EQ(marker(0).label, 9);
  EXPECT_FLOAT_EQ(marker(0).x, 2.5f);
  EXPECT_EQ(marker(1).kind, qv::AUTOMAP_MARKER_ENEMY);
  EXPECT_EQ(marker(1).items[0], 12);
  EXPECT_FLOAT_EQ(marker(1).z, 4.5f);
  EXPECT_EQ(marker(2).items[0], 170);
  EXPECT_FLOAT_EQ(marker(2).x, 4.5f);
  EXPECT_FLOAT_EQ(marker(2).z, 6.5f);
}

// A publish looks only at the slots marked as maybe used (or active); each way a slot becomes used
// marks it, so it shows at the next publish after ones that found it free.
TEST_F(AutomapPublish, SlotsMadeUsedBetweenPublishesShow) {
  // The gold drop and the save point get their behaviour here, because a marker's kind follows
  // from the definition and the cases themselves only fill slots.
  map_object_state.definitions.entries[QV_MAP_OBJECT_GOLD_DROP_ID].behavior_type = QV_MAP_OBJECT_OP_GOLD_PICKUP;
  map_object_state.definitions.entries[44].behavior_type = QV_MAP_OBJECT_OP_SAVE_POINT;
  QvActor awake{};
  awake.slot_state = QV_ACTOR_SLOT_PERSISTENT;
  awake.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  awake.position = {3000, 0, 9000, 0};
  struct Case {
    const char* how;
    // Makes one slot used, in one particular way; the loop does the rest the same for each case.
    std::function<void()> make_used;
    std::uint8_t kind;
  };
  const Case cases[] = {
      {"spawned", [] { actor_pool_spawn(0, VECTOR{3000, 0, 9000, 0}, SVECTOR{}); }, qv::AUTOMAP_MARKER_ENEMY},
      {"dropped", [] { map_object_spawn_gold_drop(5, VECTOR{3000, 0, 9000, 0}, 0); }, qv::AUTOMAP_MARKER_ITEM},
      {"written and marked",
       [] {
         map_object_state.objects[7].object_id = static_cast<QvObjectId>(44);
         map_object_pool_mark_used(7);
       },
       qv::AUTOMAP_MARKER_SAVE_POINT},
      {"restored whole",
       [&] {
         QvActor saved[QV_ACTOR_POOL_SIZE];
         // Copying the pool as plain bytes goes round the marking, so the restore has to mark all
         // slots afterwards.
         std::memcpy(saved, actor_state.actors, sizeof saved);
         saved[100] = awake;
         std::memcpy(actor_state.actors, saved, sizeof saved);
         actor_pool_mark_all_used();
       },
       qv::AUTOMAP_MARKER_ENEMY},
      {"raw write",
       [&] {
         // Everything is filled in except the slot state, so the raw write by name on the next
         // line is what makes the slot used and has to mark it.
         actor_state.actors[9] = awake;
         actor_state.actors[9].slot_state = QV_ACTOR_SLOT_FREE;
         EXPECT_EQ(quenlor::raw_write(qv_raw_layer(), "actor_state.actors[9].slot_state", std::int64_t{1}), "");
       },
       qv::AUTOMAP_MARKER_ENEMY},
      {"characters loaded",
       [] {
         const std::string chunk = qvtest::world_event_placements();
         map_event_pool_load(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
       },
       qv::AUTOMAP_MARKER_NPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Freed by hand before each case, so that the marker found at the end is the one this case
    // made.
    for (QvMapObject& o : map_object_state.objects) o.object_id = QV_MAP_OBJECT_FREE;
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
    for (QvMapEvent& e : map_runtime_state.events) e.state = QV_MAP_EVENT_INACTIVE;
    // After publishes that found the slots free, they are no longer marked, so a marker can appear
    // only if make_used marks its slot again.
    automap_publish();
    automap_publish();
    ASSERT_EQ(qv::automap_snapshot()->marker_count, 0);
    c.make_used();
    // A single publish has to be enough.
    automap_publish();
    ASSERT_EQ(qv::automap_snapshot()->marker_count, 1);
    EXPECT_EQ(marker(0).kind, c.kind);
  }
}

// Debug builds check at each publish that no used slot went unmarked, so every run of the
// program in them checks that no writer forgot its mark.
TEST_F(AutomapPublish, AUsedSlotWithoutAMarkStopsADebugBuild) {
  if (!QV_POOL_SLOT_CHECKS) GTEST_SKIP() << "checked in debug builds only";
  // Leaves the slots unmarked, so the plain writes below are used slots without a mark.
  automap_publish();
  actor_state.actors[5].slot_state = QV_ACTOR_SLOT_PERSISTENT;
  // The statement runs in a child process, so the test itself goes on after the abort. The text is
  // a regular expression, hence the escaped brackets.
  EXPECT_DEATH(automap_publish(), "\\[actors\\] slot 5 is used but not marked");
  // Freed again, or the check would stop at the actor once more and never reach the map object.
  actor_state.actors[5].slot_state = QV_ACTOR_SLOT_FREE;
  map_object_state.objects[6].object_id = static_cast<QvObjectId>(44);
  EXPECT_DEATH(automap_publish(), "\\[map objects\\] slot 6 is used but not marked");
}
}  // namespace
