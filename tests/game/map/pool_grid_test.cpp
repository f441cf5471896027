// tests/game/map/pool_grid_test.cpp: the creatures' pass answers its creature and map object queries
// from bucket grids; the answers, first slot in pool order, are those of scanning every slot.
#include "src/game/map/pool_grid.h"

#include <random>

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/map_object_drops.h"
#include "src/game/map/map_object_pool.h"
#include "tests/support/actor_builder.h"

namespace {
// Fixture for comparing each grid query with a plain scan of the same pool. The pools are globals,
// so they outlive a test: SetUp clears them first, and TearDown resets the map objects again
// before leaving the open floor. GoogleTest builds a new fixture per test, so the random sequence
// restarts from the same seed each time.
class PoolGrid : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    map_object_pool_reset_module_state();
  }
  void TearDown() override {
    map_object_pool_reset_module_state();
    qvtest::leave_open_floor();
  }

  // Both bounds are inclusive, so any(0, 9) has ten outcomes.
  int any(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  // Mostly in a crowded corner of the map, sometimes anywhere or off its edges.
  std::int32_t coordinate() {
    // Kinds 2 to 9, eight in ten, fall in the crowded corner; without that crowding few queries
    // would hit.
    const int kind = any(0, 9);
    if (kind == 0) return any(-30000, 230000);
    if (kind == 1) return any(0, 199999);
    return any(40000, 56000);
  }
  std::int32_t radius() {
    // One radius in twenty is negative, one is very wide, and the other eighteen are 0 to 3500.
    const int kind = any(0, 19);
    if (kind == 0) return any(-3000, -1);
    if (kind == 1) return any(10000, 40000);  // wider than the grid gathers: the query scans
    return any(0, 3500);
  }

  std::mt19937 random{20251215};
};

TEST_F(PoolGrid, CreatureQueriesMatchTheScan) {
  // Sizes are drawn once, before the first pass opens, and stay fixed through the rounds.
  for (QvActorDefinition& d : actor_state.definitions.entries) {
    d.collision_radius = static_cast<std::uint16_t>(any(0, 1200));
    d.collision_height = static_cast<std::uint16_t>(any(0, 3000));
  }
  const QvActorAction actions[] = {QV_ACTOR_ACTION_IDLE, QV_ACTOR_ACTION_PURSUE,
                                  QV_ACTOR_ACTION_DYING, QV_ACTOR_ACTION_POST_DEATH};
  // Refills a slot between passes: one in six is free, and lifecycles lean towards active while
  // still covering values 0 to 3.
  auto scramble = [&](QvActor& a) {
    a.slot_state = any(0, 5) == 0 ? QV_ACTOR_SLOT_FREE : QV_ACTOR_SLOT_DYNAMIC;
    a.lifecycle = static_cast<QvActorLifecycle>(any(0, 3) == 0 ? any(0, 3) : QV_ACTOR_LIFECYCLE_ACTIVE);
    a.action = actions[any(0, 3)];
    a.definition_id = static_cast<std::uint8_t>(any(0, 255));
    actor_set_position(&a, VECTOR{coordinate(), any(-4000, 2000), coordinate(), 0});
  };
  int found = 0, queries = 0;
  for (int round = 0; round < 40; ++round) {
    for (QvActor& a : actor_state.actors) scramble(a);
    pool_grids_open();
    // The pool keeps changing while the grids are open, so a grid that only remembered its opening
    // state would soon disagree with the scan.
    for (int step = 0; step < 400; ++step) {
      const int what = any(0, 9);
      if (what == 0) {  // one creature moves, another is spawned where one was freed
        QvActor& a = actor_state.actors[any(0, QV_ACTOR_POOL_SIZE - 1)];
        actor_set_position(&a, VECTOR{coordinate(), a.position.vy, coordinate(), 0});
        // Freed by a plain write with no call to the grid, so queries must notice the slot state
        // themselves. The slot may be the one just moved.
        actor_state.actors[any(0, QV_ACTOR_POOL_SIZE - 1)].slot_state = QV_ACTOR_SLOT_FREE;
        actor_pool_spawn(static_cast<std::uint8_t>(any(0, 31)),
                         VECTOR{coordinate(), 0, coordinate(), 0}, SVECTOR{});
      } else if (what == 1) {  // a creature dies or wakes
        // Only lifecycle and action change here, again by plain writes; the position stays.
        QvActor& a = actor_state.actors[any(0, QV_ACTOR_POOL_SIZE - 1)];
        a.lifecycle = static_cast<QvActorLifecycle>(any(0, 3));
        a.action = actions[any(0, 3)];
      } else if (what == 2) {
        // -1 stands for binding no creature. Both query forms below run under the same binding.
        const int slot = any(-1, QV_ACTOR_POOL_SIZE - 1);
        actor_bind_current(slot < 0 ? nullptr : &actor_state.actors[slot]);
      }
      const std::int32_t x = coordinate(), z = coordinate(), r = radius();
      // One query in five uses a y far outside the creatures' range of -4000 to 2000.
      const std::int32_t y = any(0, 4) == 0 ? 65535 : any(-4000, 2000);
      const std::int32_t height = any(0, 3000);
      const int expected = actor_pool_scan_overlap(x, y, z, r, height);
      // The slot index itself must match, so finding a different overlapping creature also fails.
      ASSERT_EQ(actor_pool_find_overlap(x, y, z, r, height), expected)
          << "round " << round << " step " << step;
      found += expected >= 0;
      ++queries;
    }
    EXPECT_TRUE(actor_pool_grid.live);  // the answers above came from the grid
    // Unbinds so that the next round does not start with a creature bound in this one.
    actor_bind_current(nullptr);
    pool_grids_close();
  }
  // 40 rounds of 400 steps make 16000 queries, so over 1600 must hit; two functions that always
  // missed would otherwise agree.
  EXPECT_GT(found, queries / 10);  // the crowd is dense enough for many hits
}

TEST_F(PoolGrid, MapObjectQueriesMatchTheScan) {
  for (QvMapObjectDefinition& d : map_object_state.definitions.entries) {
    // One definition in four gets radius 0, so objects without extent are compared too.
    d.collision_radius = static_cast<std::uint16_t>(any(0, 3) == 0 ? 0 : any(1, 1500));
  }
  int found = 0, queries = 0;
  for (int round = 0; round < 40; ++round) {
    for (QvMapObject& o : map_object_state.objects) {
      o.object_id = static_cast<QvObjectId>(any(0, 5) == 0 ? QV_MAP_OBJECT_FREE : any(0, 254));
      o.position = VECTOR{coordinate(), 0, coordinate(), 0};
    }
    pool_grids_open();
    for (int step = 0; step < 400; ++step) {
      if (any(0, 9) == 0) {  // a drop falls from a creature, reusing a drop slot
        map_object_spawn_drop(QV_MAP_OBJECT_DROP_FROM_DEFINITION,
                              static_cast<std::uint8_t>(any(1, 60)),
                              VECTOR{any(40000, 56000), 0, any(40000, 56000), 0}, 0);
      } else if (any(0, 9) == 0) {
        // Reached only when the first draw failed, so about 9 steps in 100 free an object, by a
        // plain write during the pass.
        map_object_state.objects[any(0, QV_MAP_OBJECT_POOL_SIZE - 1)].object_id =
            QV_MAP_OBJECT_FREE;
      }
      const std::int32_t x = coordinate(), z = coordinate(), r = radius();
      const int expected = map_object_pool_scan_near_point(x, z, r);
      ASSERT_EQ(map_object_pool_find_near_point(x, z, r), expected)
          << "round " << round << " step " << step;
      found += expected >= 0;
      ++queries;
    }
    EXPECT_TRUE(map_object_pool_grid.live);
    pool_grids_close();
  }
  EXPECT_GT(found, queries / 10);
}

TEST_F(PoolGrid, OutsideThePassQueriesScan) {
  // The query is 300 away from the creature: beyond its own radius of 100, but within 100 + 400
  // once the body's radius counts.
  actor_state.definitions.entries[0].collision_radius = 400;
  actor_state.definitions.entries[0].collision_height = 1500;
  actor_pool_spawn(0, VECTOR{50000, 0, 50000, 0}, SVECTOR{});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(actor_pool_find_overlap(50300, 0, 50000, 100, 0), 0);
  EXPECT_FALSE(actor_pool_grid.live);
  // A creature moved outside the pass by plain writes is still found by the next pass.
  actor_state.actors[0].position.vx = 150000;
  // Opening comes after the plain write, so the grid must take positions as they are now. The
  // query moved by the same 100000, keeping the distance at 300.
  pool_grids_open();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(actor_pool_find_overlap(150300, 0, 50000, 100, 0), 0);
  EXPECT_TRUE(actor_pool_grid.live);
  pool_grids_close();
}
}  // namespace
