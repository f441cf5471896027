// tests/game/map/collision_test.cpp: floor heights of step cells, occupancy counts, the world query and
// the things it hits.
#include "src/game/map/collision.h"

#include <cstring>

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
// A result as the game's packed 32-bit form: kind in the low half, detail in the high half.
QvCollisionResult unpacked(std::uint32_t packed) {
  // For example, 196609 is 0x30001: kind 1 with detail 3.
  return {static_cast<QvCollisionKind>(packed & 0xFFFF), static_cast<std::uint16_t>(packed >> 16)};
}

// The map grids are globals, so each test starts from a uniform map: plain floor at height 0,
// orientation 1, no flags or occupancy, and attribute 1 everywhere. Tests then alter single cells.
class Collision : public testing::Test {
 protected:
  void SetUp() override {
    collision_reset_module_state();
    std::memset(map_collision_grid.bytes(), QV_MAP_CELL_FLOOR, sizeof map_collision_grid);
    std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
    std::memset(map_cell_orientation_grid.bytes(), 1, sizeof map_cell_orientation_grid);
    std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
    std::memset(map_cell_attribute_grid.bytes(), 1,
                sizeof map_cell_attribute_grid);  // ceiling 3000 above
  }
};

// Cells are 2000 wide and 100 to a side, so x 2500 falls in cell 1 and 200000 is just past the
// edge. Query flag 0x1 lifts the cell kind test but not the map bounds, and y 0xFFFF means no
// height, which lifts the floor and ceiling tests.
TEST_F(Collision, QueryTable) {
  map_collision_grid[1] = static_cast<QvMapCellKind>(0);          // wall at cell (1, 0)
  map_collision_grid[2] = static_cast<QvMapCellKind>(3);          // another blocking kind at (2, 0)
  map_cell_attribute_grid[3] = static_cast<QvMapAttribute>(255);  // no entry at (3, 0)
  map_floor_height_grid[4] = 10;          // floor at -1000 at (4, 0)
  // The low five bits count occupants and the upper three are flags, so this cell has one occupant
  // plus flag 0x40. Only the flag comes back as the detail.
  map_collision_flag_grid[5] = 0x40 | 1;  // flag bit 6 at (5, 0)
  // The ceiling test uses the top of the body: y -2500 less height 1000 is -3500, past the ceiling
  // at -3000, while -1500 gives -2500 and fits.
  struct Case {
    std::int32_t x, y, z, height;
    std::uint32_t flags, packed;
  } cases[] = {
      {200000, 0, 0, 0, 0x1, 1},
      {0, 0, 200000, 0, 0, 1},
      {2500, 0, 500, 0, 0, 1},
      {4500, 0, 500, 0, 0, 196609},
      {2500, 0, 500, 0, 0x1, 0},
      {2500, 0xFFFF, 500, 0, 0, 1},  // the kind test stays without a height
      {6500, 0, 500, 0, 0, 4},
      {6500, 0xFFFF, 500, 0, 0, 0},
      {8500, 0, 500, 0, 0, 2},  // floor -1000 lies above y 0
      {8500, -1000, 500, 0, 0, 0},
      {500, -2500, 500, 1000, 0, 3},  // head 1000 tall at -2500 meets the ceiling at -3000
      {500, -1500, 500, 1000, 0, 0},
      {10500, 0, 500, 0, 0x4000, 9 | (0x40u << 16)},
      {10500, 0, 500, 0, 0x8000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collision_query_world(c.x, c.y, c.z, 100, c.height, c.flags), unpacked(c.packed))
        << c.x << " " << c.y;
  }
}

// A step cell has two halves: stored height 5 puts the upper at -500, and the lower lies 300
// beneath it at -200. Orientations 1 and 3 split the cell along x, 2 and 4 along z, and the middle
// line at 1000 belongs to the upper half in all four.
TEST_F(Collision, StepFloors) {
  map_collision_grid[0] = QV_MAP_CELL_STEP;
  map_floor_height_grid[0] = 5;
  const struct {
    std::uint8_t orientation;
    std::int32_t x, z;
    int floor;
  } cases[] = {{1, 1000, 0, -500}, {1, 1001, 0, -200}, {1, 0, 1999, -500},
               {2, 0, 1000, -500}, {2, 0, 999, -200},  {3, 1000, 0, -500},
               {3, 999, 0, -200},  {4, 0, 1000, -500}, {4, 0, 1001, -200}};
  for (const auto& c : cases) {
    map_cell_orientation_grid[0] = static_cast<QvMapOrientation>(c.orientation);
    EXPECT_EQ(map_floor_height_for_cell_position(0, c.x, c.z), c.floor);
  }
  map_collision_grid[0] = QV_MAP_CELL_FLOOR;
  EXPECT_EQ(map_floor_height_for_cell_position(0, 1999, 0), -500);
  const VECTOR p{1500, 0, 500, 0};
  // This variant takes a world position and finds the cell itself; (1500, 500) lies in cell 0.
  EXPECT_EQ(map_floor_height_at_position(&p), -500);
}

// One call marks a block, not a single cell: from corner (0, 0) it reaches rows and columns 0 to
// 2, nine cells. The count shares its byte with the flags, so it must wrap within five bits
// without carrying into them.
TEST_F(Collision, OccupancyBlockAndWrap) {
  map_collision_flag_grid[1 * 100 + 1] = 0xA0;
  collision_adjust_cell_occupancy(0, 0, 1);
  int marked = 0;
  for (int i = 0; i < QV_MAP_GRID_CELLS; ++i) marked += (map_collision_flag_grid[i] & 31) != 0;
  EXPECT_EQ(marked, 9);
  EXPECT_EQ(map_collision_flag_grid[2 * 100 + 2], 1);
  EXPECT_EQ(map_collision_flag_grid[1 * 100 + 1], 0xA1);
  for (int i = 0; i < 31; ++i) collision_adjust_cell_occupancy(0, 0, 1);
  EXPECT_EQ(map_collision_flag_grid[1 * 100 + 1], 0xA0);  // 32 adds wrap back, flags kept
  // Subtracting from an empty cell wraps to 31, not to a negative value. Row 96, three rows away,
  // is out of the block's reach.
  collision_adjust_cell_occupancy(99, 99, -1);
  EXPECT_EQ(map_collision_flag_grid[99 * 100 + 99], 31);
  EXPECT_EQ(map_collision_flag_grid[96 * 100 + 99], 0);

  // Occupied, but nothing dynamic is there: the pools answer nothing and the target stays.
  collision_target = {{1, 2, 3, 0}, 7};
  // Position 199500 is in cell 99, whose count is now 31, so the cell looks occupied although no
  // creature, object or character stands there.
  EXPECT_EQ(collision_query_world(199500, 0, 199500, 100, 0, 0x800),
            collision_result(QvCollisionKind::None));
  EXPECT_EQ(collision_target.radius, 7);
}

TEST(CollisionTable, AttributeHeightsAtLoad) {
  // A wrong value is planted first, so the expected -25000 in entry 0 proves that the reset
  // rebuilds the table.
  map_cell_attribute_height_table[0] = 1;
  collision_reset_module_state();
  const int expected[][2] = {{0, -25000},  {18, -3000}, {22, -5000}, {31, -2500},
                             {53, 0},      {71, 4},     {73, 6},     {76, 1},
                             {93, -13000}, {95, 0},     {253, 0},    {254, -25000}};
  for (const auto& e : expected) EXPECT_EQ(map_cell_attribute_height_table[e[0]], e[1]) << e[0];
}
}  // namespace

namespace {
// One creature of definition 3 standing at (51000, 0, 51000), counted in the cells around it.
class CollisionTargets : public testing::Test {
 protected:
  // The player is parked far away so that it cannot answer the queries. The creature is written
  // straight into slot 5 without being spawned, so its cells are counted by hand; 51000 / 2000
  // gives cell 25.
  void SetUp() override {
    qvtest::reset_open_floor();
    player_state.camera_position = {1000, -1500, 1000, 0};
    player_state.foot_height = 0;
    QvActorDefinition& definition = actor_state.definitions.entries[3];
    definition.collision_radius = 600;
    definition.collision_height = 1000;
    QvActor& actor = actor_state.actors[5];
    actor.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
    actor.action = QV_ACTOR_ACTION_NONE;
    actor.definition_id = 3;
    actor.position = {51000, 0, 51000, 0};
    collision_adjust_cell_occupancy(25, 25, 1);
  }
  // Clears the hand-made creature and its occupancy counts, which would otherwise stay in the
  // globals.
  void TearDown() override { qvtest::reset_open_floor(); }
};

// Reach is the sum of both radii, 100 + 600 = 700: a query 500 away hits and one 800 away does
// not. Flag 0x800 asks for the target to be recorded, 0x10 skips creatures, and the result's
// detail is the actor's slot.
TEST_F(CollisionTargets, CreatureHitsAreRecordedOnlyWhenAsked) {
  collision_target = {{1, 2, 3, 0}, 7};
  EXPECT_EQ(collision_query_world(51500, 0, 51000, 100, 0, 0),
            collision_result(QvCollisionKind::Actor, 5));
  EXPECT_EQ(collision_target.radius, 7);  // not asked: left as it was
  EXPECT_EQ(collision_target.position.vx, 1);

  EXPECT_EQ(collision_query_world(51500, 0, 51000, 100, 0, 0x800),
            collision_result(QvCollisionKind::Actor, 5));
  EXPECT_EQ(collision_target.position.vx, 51000);
  EXPECT_EQ(collision_target.position.vz, 51000);
  EXPECT_EQ(collision_target.radius, 600);  // the definition's collision radius

  EXPECT_EQ(collision_query_world(51500, 0, 51000, 100, 0, 0x810),
            collision_result(QvCollisionKind::None));  // creatures skipped
  EXPECT_EQ(collision_query_world(51800, 0, 51000, 100, 0, 0x800),
            collision_result(QvCollisionKind::None));  // out of its reach
}

// Both are within reach of the query, the player at 300 and the creature at 500, and the player is
// returned. Its recorded position is the eye, hence y -1500 and not the foot height of 0. Adding
// 0x80 skips the player and lets the creature answer.
TEST_F(CollisionTargets, ThePlayerComesBeforeCreatures) {
  player_state.camera_position = {51200, -1500, 51000, 0};
  collision_target = {};
  EXPECT_EQ(collision_query_world(51500, 0, 51000, 100, 0, 0x800),
            collision_result(QvCollisionKind::Player, 0));
  EXPECT_EQ(collision_target.position.vx, 51200);
  EXPECT_EQ(collision_target.position.vy, -1500);
  EXPECT_EQ(collision_target.radius, 800);
  EXPECT_EQ(collision_query_world(51500, 0, 51000, 100, 0, 0x880),
            collision_result(QvCollisionKind::Actor, 5));
  EXPECT_EQ(collision_target.radius, 600);
}

// An object takes its radius from its definition, while a character carries its own and is located
// by its reference position. Each is hit inside its radius plus the query's 100: 300 against 600
// and 400 against 550.
TEST_F(CollisionTargets, ObjectsAndCharactersAreRecordedWithTheirRadii) {
  map_object_pool_clear();
  map_object_state.definitions.entries[40].collision_radius = 500;
  QvMapObject& object = map_object_state.objects[7];
  object.object_id = static_cast<QvObjectId>(40);
  object.position = {61000, -200, 61000, 0};
  // Both are placed by hand, so their cells are counted here too: 61000 lies in cell 30 and 71000
  // in cell 35.
  collision_adjust_cell_occupancy(30, 30, 1);
  QvMapEvent& event = map_runtime_state.events[2];
  event.state = QV_MAP_EVENT_ACTIVE;
  event.radius = 450;
  event.reference_position = {71000, 0, 71000, 0};
  collision_adjust_cell_occupancy(35, 35, 1);

  EXPECT_EQ(collision_query_world(61300, 0, 61000, 100, 0, 0x800),
            collision_result(QvCollisionKind::MapObject, 7));
  EXPECT_EQ(collision_target.position.vy, -200);
  EXPECT_EQ(collision_target.radius, 500);
  EXPECT_EQ(collision_query_world(61300, 0, 61000, 100, 0, 0x820),
            collision_result(QvCollisionKind::None));

  EXPECT_EQ(collision_query_world(71000, 0, 71400, 100, 0, 0x800),
            collision_result(QvCollisionKind::MapEvent, 2));
  EXPECT_EQ(collision_target.position.vz, 71000);
  EXPECT_EQ(collision_target.radius, 450);
  // Here 0x40 is a query flag that skips characters; it is separate from the cell flag of the same
  // value in QueryTable.
  EXPECT_EQ(collision_query_world(71000, 0, 71400, 100, 0, 0x840),
            collision_result(QvCollisionKind::None));

  // The object and the character are removed explicitly so that neither remains in the global
  // pools for later tests.
  map_object_pool_clear();
  map_runtime_state.events[2] = QvMapEvent{};
}
}  // namespace
