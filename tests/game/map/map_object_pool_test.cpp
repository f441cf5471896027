// tests/game/map/map_object_pool_test.cpp: loading map objects from their placements, door collision
// edges, copy regions and the distance queries.
#include "src/game/map/map_object_pool.h"

#include <cstring>

#include <gtest/gtest.h>

#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_object_actions.h"
#include "tests/support/actor_builder.h"
#include "tests/support/map_object_builder.h"

namespace {
// Index of a spare definition that SetUp turns into a copy-region object, so a placement with this
// id loads with that behaviour.
constexpr std::uint8_t COPY_OBJECT_ID = 90;

// Pool, grids and effects are global, so each test starts from reset modules and a fresh
// definitions vector. Editing that vector changes nothing in the pool until load encodes it.
class MapObjectPool : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    map_object_pool_reset_module_state();
    map_object_reset_module_state();
    effect_pool_reset_module_state();
    effect_pool_reset();
    definitions = qvtest::world_object_definitions();
    definitions[COPY_OBJECT_ID] = {QV_MAP_OBJECT_OP_COPY_REGION, 0, 0, 0, {0, 0}};
    // Gives definition 43 a collision radius of 300 and an interaction radius of 700. The mod item
    // in the load test has to pick up both numbers, so changing them here changes what that test
    // expects.
    definitions[43] = {QV_MAP_OBJECT_OP_ITEM_PICKUP, 0, 300, 700, {0, 0}};
  }

  // Definitions go in before placements, because loading a placement looks up its object's
  // behaviour to choose the starting action, the blocked cells and the effect.
  void load(const std::vector<qvtest::ObjectPlacement>& placements) {
    const std::string table = qvtest::object_definitions_chunk(definitions);
    map_object_definitions_load(reinterpret_cast<const std::uint8_t*>(table.data()));
    const std::string chunk = qvtest::object_placements_chunk(placements);
    map_object_pool_load(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
  }

  static QvMapObject& slot(int i) { return map_object_state.objects[i]; }
  // Grids are stored row by row, so z selects the row: cell (20, 11) is index 1120.
  static std::uint8_t kind_at(int x, int z) { return map_collision_grid[z * QV_MAP_GRID_SIZE + x]; }

  std::vector<QvMapObjectDefinition> definitions;
};

TEST_F(MapObjectPool, LoadPlacesObjectsAndStartsThemByKind) {
  // A floor height of 5 under the door's cell lifts it by 500, since y grows downwards. With the
  // placement's own offset of -50 the door ends at -550.
  map_floor_height_grid[10 * 100 + 20] = 5;
  // The offsets are added to the cell's corner at 2000 units a cell: 20 * 2000 + 300 = 40300 and
  // 10 * 2000 + 700 = 20700. The 0x1000 bit in the yaw must be masked off by loading.
  qvtest::ObjectPlacement door{qvtest::WORLD_DOOR_ID, 20, 10, 0x1000 | 1024, 300, 700, -50};
  qvtest::ObjectPlacement piece{56, 30, 30};
  qvtest::ObjectPlacement fountain{QV_MAP_OBJECT_DRY_FOUNTAIN, 31, 30};
  qvtest::ObjectPlacement copy{COPY_OBJECT_ID, 32, 30};
  copy.link.action_parameter = QV_MAP_COPY_FLOOR1_PASSAGE;
  qvtest::ObjectPlacement container{qvtest::WORLD_CONTAINER_ID, 40, 40};
  qvtest::ObjectPlacement lever{qvtest::WORLD_SWITCH_ID, 50, 50};
  qvtest::ObjectPlacement mod_item{200, 60, 60};
  load({door, piece, fountain, copy, container, lever, mod_item});

  const QvMapObject& d = slot(0);
  EXPECT_EQ(d.object_id, qvtest::WORLD_DOOR_ID);
  EXPECT_EQ(d.cell_x, 20);
  EXPECT_EQ(d.cell_z, 10);
  EXPECT_EQ(d.rotation.vy, 1024);  // the yaw's low 12 bits
  EXPECT_EQ(d.position.vx, 40300);
  EXPECT_EQ(d.position.vz, 20700);
  EXPECT_EQ(d.position.vy, -50 - 500);
  EXPECT_EQ(d.action, QV_MAP_OBJECT_OP_NONE);
  EXPECT_EQ(kind_at(20, 11), QV_MAP_CELL_BLOCKED);  // the closed door's edge
  EXPECT_EQ(kind_at(21, 11), QV_MAP_CELL_BLOCKED);

  EXPECT_EQ(slot(1).action, QV_MAP_OBJECT_OP_REVEAL_MAP_PIECE);
  EXPECT_EQ(slot(1).position.vy, 10000);  // hidden below the floor
  EXPECT_EQ(slot(2).action, QV_MAP_OBJECT_OP_RESTORE_POINT);
  EXPECT_EQ(slot(3).action, QV_MAP_OBJECT_OP_COPY_REGION);
  // The low five bits hold the count, hence the mask. The container stands in column 40 and is
  // counted two columns away but not three.
  EXPECT_EQ(map_collision_flag_grid[40 * 100 + 42] & 31, 1);  // the container blocks: its cells count it
  EXPECT_EQ(map_collision_flag_grid[40 * 100 + 43] & 31, 0);
  EXPECT_EQ(slot(5).action, QV_MAP_OBJECT_OP_EFFECT_SWITCH);
  // Loading stores the index of the effect record it claimed in the lever's action parameter,
  // which is how the switch finds its effect later.
  const QvEffectRecord& lever_effect = effect_state.records[slot(5).link.action_parameter];
  EXPECT_EQ(lever_effect.kind, 48);
  EXPECT_EQ(lever_effect.position.vx, slot(5).position.vx);
  // A mods' item id takes definition 43's behaviour and radii.
  EXPECT_EQ(map_object_definition(slot(6)).interaction_radius, 700);
  // With an extra distance of 0, a point exactly 300 away still matches, so the collision radius
  // is inclusive.
  EXPECT_EQ(map_object_pool_find_near_point(slot(6).position.vx + 300, slot(6).position.vz, 0), 6);
  for (int i = 7; i < QV_MAP_OBJECT_POOL_SIZE; ++i) EXPECT_EQ(slot(i).object_id, QV_MAP_OBJECT_FREE) << i;
}

TEST_F(MapObjectPool, EmptyPlacementsLeaveEverySlotFree) {
  // A stale object in a slot must not survive a load, even when there are no placements to
  // overwrite it.
  slot(3).object_id = static_cast<QvObjectId>(7);
  load({});
  for (const QvMapObject& o : map_object_state.objects) EXPECT_EQ(o.object_id, QV_MAP_OBJECT_FREE);
}

TEST_F(MapObjectPool, UndecodablePlacementsStopTheProgram) {
  const std::string chunk = "\x05\x00\xC8";  // a record cut short
  EXPECT_DEATH(map_object_pool_load(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()),
               "Invalid map object placements.");
}

TEST_F(MapObjectPool, AHazardWithoutAFreeEffectSlotStopsTheProgram) {
  // A lever claims an effect record while it loads, so filling the whole pool beforehand leaves it
  // nothing to claim.
  for (QvEffectRecord& r : effect_state.records) r.type = QV_EFFECT_COLLISION_TARGET_ACTORS;  // all in use
  EXPECT_DEATH(load({qvtest::ObjectPlacement{qvtest::WORLD_SWITCH_ID, 50, 50}}),
               "No effect slot available for a map hazard\\.");
}

// A hinged door marks two cells beside its own and leaves its own alone, while a lift door or
// operation 03 marks its own cell and one neighbour. Yaws off the quarter turns drop the
// neighbouring cells, and so does the map's border.
TEST_F(MapObjectPool, CollisionEdgesByBehaviourAndYaw) {
  struct Case {
    std::uint8_t behavior;
    int x, z;
    unsigned short yaw;
    std::vector<std::pair<int, int>> cells;
  };
  const Case cases[] = {
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 20, 20, 0, {{21, 20}, {21, 19}}},
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 20, 20, 1024, {{20, 21}, {21, 21}}},
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 20, 20, 2048, {{19, 20}, {19, 21}}},
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 20, 20, 3072 + 4096, {{20, 19}, {19, 19}}},  // masked to 3072
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 20, 20, 1000, {}},
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 99, 20, 0, {}},  // facing +x off the map
      {QV_MAP_OBJECT_OP_LIFT_DOOR, 20, 20, 0, {{20, 20}, {20, 21}}},
      {QV_MAP_OBJECT_OP_03, 20, 20, 3072, {{20, 20}, {19, 20}}},
      {QV_MAP_OBJECT_OP_LIFT_DOOR, 20, 20, 1000, {{20, 20}}},
      {QV_MAP_OBJECT_OP_LIFT_DOOR, 0, 0, 3072, {{0, 0}}},
      {QV_MAP_OBJECT_OP_ITEM_CONTAINER, 20, 20, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "behaviour " << int(c.behavior) << " at " << c.x << " yaw " << c.yaw);
    // The whole grid goes back to floor before each case, because the check below counts blocked
    // cells over the entire map.
    std::memset(map_collision_grid.bytes(), QV_MAP_CELL_FLOOR, sizeof map_collision_grid);
    map_object_state.definitions.entries[5].behavior_type =
        static_cast<QvMapObjectOperation>(c.behavior);
    QvMapObject o{};
    o.object_id = static_cast<QvObjectId>(5);
    o.cell_x = static_cast<std::uint16_t>(c.x);
    o.cell_z = static_cast<std::uint16_t>(c.z);
    // The yaw is passed separately; the object's own rotation stays zero in all cases.
    map_object_mark_collision_edge(&o, QV_MAP_CELL_BLOCKED, c.yaw);
    int blocked = 0;
    for (const auto& row : map_collision_grid.cells)
      for (QvMapCellKind kind : row) blocked += kind == QV_MAP_CELL_BLOCKED;
    // The total catches stray cells and the loop after it catches misplaced ones, so both checks
    // are needed.
    EXPECT_EQ(blocked, static_cast<int>(c.cells.size()));
    for (const auto& [x, z] : c.cells) EXPECT_EQ(kind_at(x, z), QV_MAP_CELL_BLOCKED) << x << "," << z;
  }
}

TEST_F(MapObjectPool, CopyRegions) {
  std::uint8_t* grids[] = {map_cell_attribute_grid.bytes(), map_floor_height_grid.bytes(),
                           map_cell_orientation_grid.bytes(), map_collision_grid.bytes(),
                           map_collision_flag_grid.bytes()};
  // Neighbouring cells differ by 7 and the grids by 1, so a copy shifted by a cell or taken from
  // the wrong grid shows up as a mismatch.
  for (int g = 0; g < 5; ++g)
    for (int i = 0; i < QV_MAP_GRID_CELLS; ++i) grids[g][i] = static_cast<std::uint8_t>(i * 7 + g);
  std::uint8_t before[5][QV_MAP_GRID_CELLS];
  for (int g = 0; g < 5; ++g) std::memcpy(before[g], grids[g], QV_MAP_GRID_CELLS);
  const auto unchanged = [&] {
    for (int g = 0; g < 5; ++g)
      if (std::memcmp(before[g], grids[g], QV_MAP_GRID_CELLS) != 0) return false;
    return true;
  };

  // The fields are source x and z, target x and z, width and height. The gravestone id reads entry
  // 0, which lets the test swap in its own regions.
  map_copy_regions[0] = {10, 10, 40, 40, 0, 3};  // no width
  map_apply_copy_region(QV_MAP_COPY_FLOOR1_GRAVESTONE);
  EXPECT_TRUE(unchanged());
  map_copy_regions[0] = {10, 10, 10, 10, 4, 3};  // onto itself
  map_apply_copy_region(QV_MAP_COPY_FLOOR1_GRAVESTONE);
  EXPECT_TRUE(unchanged());
  map_apply_copy_region(QV_MAP_COPY_REGION_NONE);
  map_apply_copy_region(static_cast<QvMapCopyRegionId>(9));  // an id no region has
  EXPECT_TRUE(unchanged());

  map_apply_copy_region(QV_MAP_COPY_FLOOR1_PASSAGE);  // 3 by 3 from (47, 16) to (30, 20)
  for (int g = 0; g < 5; ++g) {
    for (int z = 0; z < 3; ++z)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(grids[g][(20 + z) * 100 + 30 + x], before[g][(16 + z) * 100 + 47 + x]) << g;
    // The cells just below and just right of the 3 by 3 target must keep their old values.
    EXPECT_EQ(grids[g][23 * 100 + 30], before[g][23 * 100 + 30]);
    EXPECT_EQ(grids[g][20 * 100 + 33], before[g][20 * 100 + 33]);
  }

  // Cells are copied left to right, so cell 11 receives cell 10 and cell 12 then receives the new
  // cell 11, up to cell 14.
  map_copy_regions[0] = {10, 50, 11, 50, 4, 1};  // overlapping forward: the first cell repeats
  map_apply_copy_region(QV_MAP_COPY_FLOOR1_GRAVESTONE);
  for (int x = 11; x <= 14; ++x) EXPECT_EQ(map_collision_grid[50 * 100 + x], before[3][50 * 100 + 10]);
}

TEST_F(MapObjectPool, DistanceAndNearPoint) {
  load({{qvtest::WORLD_DOOR_ID, 5, 5}, {qvtest::WORLD_CONTAINER_ID, 10, 10}});
  const QvMapObject& container = slot(1);  // at (21000, 21000), collision radius 600
  struct Case {
    // The limit d is inclusive and the container's radius is not added to it: 600 passes and 601
    // fails. The offset (500, 500) fails because its length is about 707.
    int dx, dz, d, distance;
  } cases[] = {{0, 0, 0, 0}, {600, 0, 600, 600}, {601, 0, 600, -1}, {500, 500, 600, -1}, {-400, 300, 600, 500}};
  for (const Case& c : cases) {
    const int d = map_object_distance_to_point(&container, 21000 + c.dx, 21000 + c.dz, c.d);
    if (c.distance < 0) {
      EXPECT_EQ(d, -1) << c.dx;
    } else {
      EXPECT_NEAR(d, c.distance, 8) << c.dx;  // the length drops its low three bits
    }
  }
  // Here the collision radius is added to the given distance, so the reach is 600 + 100 = 700: 690
  // is found and 701 is not.
  EXPECT_EQ(map_object_pool_find_near_point(21000 + 690, 21000, 100), 1);
  EXPECT_EQ(map_object_pool_find_near_point(21000 + 701, 21000, 100), -1);
  EXPECT_EQ(map_object_pool_find_near_point(11000, 11000, 100), -1);  // the door does not block
}

TEST_F(MapObjectPool, ClearFreesSlotsAndDropNumbers) {
  load({{qvtest::WORLD_DOOR_ID, 5, 5}});
  // Nonzero counters make the reset to 0 visible.
  map_object_state.gold_drop_sequence = 4;
  map_object_state.placement_drop_sequence = 9;
  map_object_pool_clear();
  EXPECT_EQ(slot(0).object_id, QV_MAP_OBJECT_FREE);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_NONE);
  EXPECT_EQ(slot(0).link.link_id, 0);
  EXPECT_EQ(map_object_state.gold_drop_sequence, 0);
  EXPECT_EQ(map_object_state.placement_drop_sequence, 0);
}
}  // namespace
