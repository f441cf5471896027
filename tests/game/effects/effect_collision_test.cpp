// tests/game/effects/effect_collision_test.cpp: the effects' own map collision (map edges, floors,
// ceilings, wall halves, slopes and openings, then the targets by type) and the floor under an
// effect.
#include "src/game/effects/effect_update.h"

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "tests/support/effect_builder.h"

namespace {
// A result as the game's packed 32-bit form: kind in the low half, detail in the high half.
QvCollisionResult unpacked(std::uint32_t packed) {
  return {static_cast<QvCollisionKind>(packed & 0xFFFF), static_cast<std::uint16_t>(packed >> 16)};
}

void set_kind(int column, int row, std::uint8_t kind) {
  map_collision_grid[row * 100 + column] = static_cast<QvMapCellKind>(kind);
}

void wall_block(int column, int row) {  // 3 by 3 walls around the cell
  // The ring matters: a side cell of the block is solid only in the half away from its open
  // neighbour, while the middle cell has walls on all sides and blocks throughout.
  for (int r = row - 1; r <= row + 1; ++r)
    for (int c = column - 1; c <= column + 1; ++c) set_kind(c, r, QV_MAP_CELL_BLOCKED);
}

class EffectCollision : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_effect_world();
    wall_block(10, 10);
    wall_block(50, 98);
    set_kind(50, 99, QV_MAP_CELL_BLOCKED);
    set_kind(49, 99, QV_MAP_CELL_BLOCKED);
    set_kind(51, 99, QV_MAP_CELL_BLOCKED);
    // Slope kinds 2 to 5 sit side by side in row 20. Cells are 2000 units wide, so they start at x
    // 40000, 42000, 44000 and 46000, all at z 40000.
    set_kind(20, 20, 2);
    set_kind(21, 20, 3);
    set_kind(22, 20, 4);
    set_kind(23, 20, 5);
    // One floor step is 100 units and up is negative y: 10 puts the floor at -1000, so y -999 is
    // inside it and -1000 stands on it. The next cell, from x 62000, gets a ceiling at -3000
    // through attribute 7.
    map_floor_height_grid[30 * 100 + 30] = 10;
    map_cell_attribute_grid[30 * 100 + 31] = static_cast<QvMapAttribute>(7);
    map_cell_attribute_height_table[7] = -3000;
    // The opening sits in the middle cell of a block, where no open neighbour could let the point
    // through instead. The cell starts at z 80000, so z 81500 has depth 1500, inside 1000 to 2000,
    // and 80500 is too shallow.
    wall_block(40, 40);
    map_cell_attribute_grid[40 * 100 + 40] = static_cast<QvMapAttribute>(8);
    map_cell_attribute_height_table[8] = 1;  // record 1: depth 1000 to 2000, height -2500 to -1000
    wall_block(60, 40);
    map_cell_attribute_grid[40 * 100 + 60] = static_cast<QvMapAttribute>(9);
    map_cell_attribute_height_table[9] = 7;  // past the records: opens nothing
    record.type = QV_EFFECT_COLLISION_TARGET_ACTORS;
    // effect_map_collision gets no record as an argument, so the current one has to be set here;
    // the tests then pick the targets by changing record.type.
    effect_state.current_record = &record;
  }
  QvEffectRecord record{};
};

TEST_F(EffectCollision, MapTable) {
  // The border cases match a division by 2000 toward zero: -1999 gives column 0, -2000 gives -1,
  // and z 200000 gives row 100, one past the last. With type NONE a free point returns 10 instead
  // of 0, which shows that the map checks let it through.
  struct Case {
    const char* what;
    int x, y, z;
    std::uint32_t result;
    std::uint8_t type = QV_EFFECT_COLLISION_TARGET_ACTORS;
  } cases[] = {
      {"open floor", 100000, -500, 100000, 0},
      {"x -1999 is over column 0", -1999, -500, 500, 10, QV_EFFECT_TYPE_NONE},
      {"x -2000 is off the map", -2000, -500, 500, 1, QV_EFFECT_TYPE_NONE},
      {"z past the last row", 500, -500, 200000, 1},
      {"the last column", 199999, -500, 500, 0},
      {"under a raised floor", 61000, -999, 61000, 1},
      {"on a raised floor", 61000, -1000, 61000, 0},
      {"above a ceiling", 63000, -3001, 61000, 1},
      {"at a ceiling", 63000, -3000, 61000, 0},
      {"wall half beside the next column", 22000 + 1000, -500, 20500, 0},
      {"one short of that half", 22000 + 999, -500, 20500, 1},
      {"wall half beside the previous row", 20500, -500, 18000 + 1000, 0},
      {"one past that half", 20500, -500, 18000 + 1001, 1},
      {"wall half beside the next row", 20500, -500, 22000 + 1000, 0},
      {"one short of the next row's half", 20500, -500, 22000 + 999, 1},
      {"wall half beside the previous column", 18000 + 1000, -500, 20500, 0},
      {"one past the previous column's half", 18000 + 1001, -500, 20500, 1},
      {"wall with walls all round", 21000, -500, 21000, 1},
      {"last row: no next row to open it", 101000, -500, 199500, 1},
      {"slope 2 blocks past the diagonal", 40000, -500, 40000 + 1001, 1},
      {"slope 2 on the diagonal", 40000, -500, 40000 + 1000, 0},
      {"slope 3", 42000 + 1500, -500, 40000 + 1501, 1},
      {"slope 3 on the line", 42000 + 1500, -500, 40000 + 1500, 0},
      {"slope 4", 44000 + 1001, -500, 40000, 1},
      {"slope 4 on the line", 44000 + 1000, -500, 40000, 0},
      {"slope 5", 46000 + 499, -500, 40000 + 500, 1},
      {"slope 5 on the line", 46000 + 500, -500, 40000 + 500, 0},
      {"in a wall's opening", 81000, -2000, 80000 + 1500, 0},
      {"opening: too shallow", 81000, -2000, 80000 + 500, 1},
      {"opening: too low", 81000, -500, 80000 + 1500, 1},
      {"opening record out of range", 121000, -2000, 80000 + 1500, 1},
  };
  for (const Case& c : cases) {
    VECTOR p{c.x, c.y, c.z, 0};
    record.type = static_cast<QvEffectType>(c.type);
    EXPECT_EQ(effect_map_collision(&p, 100), unpacked(c.result)) << c.what;
  }
}

TEST_F(EffectCollision, TargetsFollowTheRecordType) {
  QvActor* creature = qvtest::spawn_test_creature(100000, 0, 100000);
  ASSERT_NE(creature, nullptr);
  const auto slot = static_cast<std::uint32_t>(actor_slot_of(creature));
  // The first point is over the creature, the second 50000 units off on both axes. A hit carries
  // the actor's slot as its detail, so the caller learns which actor was met; the player type
  // passes through the same creature.
  VECTOR at{100000, -700, 100000, 0};
  VECTOR away{150000, -700, 150000, 0};
  record.type = QV_EFFECT_TYPE_NONE;
  EXPECT_EQ(effect_map_collision(&away, 100),
            collision_result(QvCollisionKind::EffectWithoutTargets));  // a record that hits nobody
                                                                       // always meets something
  for (std::uint8_t type : {1, 3, 17, 35}) {
    record.type = static_cast<QvEffectType>(type);
    EXPECT_EQ(effect_map_collision(&at, 100), collision_result(QvCollisionKind::Actor, slot))
        << int{type};
    EXPECT_EQ(effect_map_collision(&away, 100), collision_result(QvCollisionKind::None))
        << int{type};
  }
  record.type = QV_EFFECT_COLLISION_TARGET_PLAYER;
  EXPECT_EQ(effect_map_collision(&at, 100), collision_result(QvCollisionKind::None));
}

TEST_F(EffectCollision, FloorUnderAnEffect) {
  // Indices 0 and 99 are the first and last columns of row 0. Values 3 and 4 become y -300 and
  // -400, and a point off the map gets 0. The input y of 123 has no part in the answer.
  map_floor_height_grid[0] = 3;
  map_floor_height_grid[99] = 4;
  struct Case {
    int x, z, y;
  } cases[] = {
      {-1999, 0, -300}, {-2000, 0, 0}, {0, -2000, 0}, {199999, 500, -400}, {200000, 500, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(effect_floor_y(VECTOR{c.x, 123, c.z, 0}), c.y) << c.x << " " << c.z;
}
}  // namespace
