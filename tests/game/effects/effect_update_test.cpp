// tests/game/effects/effect_update_test.cpp: the timelines of the effect kinds: lightning counts, scatter
// generations, fire-wall branching, hazard swings, blast radii, hits and the rising and falling
// floor.
#include "src/game/effects/effect_update.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/effect_builder.h"

namespace {
// Steps effect records through effect_pool_update and checks their state after an exact number of
// updates. The tests spawn a record, run the pool and read phases, positions, pool counts or
// health. The pointer a spawn returns stays in use after the record is freed, because it points at
// a slot of the pool. The pool, the player and the map grids are globals, so the fixture resets
// the effect world before a test, and loops over cases empty the pool themselves. Up is negative
// y, so a rising record's y goes down.
const SVECTOR STILL{};

class EffectUpdate : public testing::Test {
 protected:
  void SetUp() override { qvtest::reset_effect_world(); }

  // The update (1-based) at which the record first leaves phase 0, or 0 when it never does.
  static int update_leaving_phase_zero(const QvEffectRecord& r, int limit) {
    // The phase is read after the update, so a record that changes during the very first one gives
    // 1. The record must still be in phase 0 on entry, or the answer is 1 whatever the update did.
    for (int u = 1; u <= limit; ++u) {
      effect_pool_update();
      if (r.phase != 0) return u;
    }
    return 0;
  }
};

TEST_F(EffectUpdate, LightningBoltStrikesAfterItsCountAndItsImpactBurstsThreeTimes) {
  struct Case {
    // A strike of 0 stands for no strike within the limit, the same value
    // update_leaving_phase_zero returns when the phase never changes.
    int count, strike;
  } cases[] = {{1, 1}, {5, 5}, {0, 0}};  // count 0 counts down from 65535
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    effect_pool_reset();
    QvEffectRecord* bolt = effect_spawn_lightning_bolt(10, QvEffectType{17}, VECTOR{100000, -3000, 100000, 0},
                                                       SVECTOR{0, 0, 100, 0}, Normal, c.count, 1);
    EXPECT_EQ(update_leaving_phase_zero(*bolt, 300), c.strike);
    // With no strike there is no impact record to look for; 300 updates are far too few to count
    // down from 65535.
    if (c.strike == 0) continue;
    EXPECT_EQ(bolt->phase, 50);
    const QvEffectRecord* impact = qvtest::find_effect_kind(QV_EFFECT_KIND_LIGHTNING_IMPACT);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->position.vy, 0);  // struck on the floor below
    // The bolt goes on moving by its 100 a step while it counts, so a count of 5 puts the impact
    // at 100500.
    EXPECT_EQ(impact->position.vz, 100000 + c.strike * 100);
    int most_blasts = 0, bolt_life = 0;
    for (int u = 1; u <= 30; ++u) {
      effect_pool_update();
      // Blasts come and go, so the highest number alive at once is kept rather than the number
      // left at the end.
      most_blasts =
          std::max(most_blasts, qvtest::count_effect_kind(QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST));
      // This keeps the last update after which the slot was still in use, so 10 means it was found
      // free after update 11.
      if (bolt->type != QV_EFFECT_SLOT_FREE) bolt_life = u;
    }
    EXPECT_EQ(most_blasts, 3);
    EXPECT_EQ(bolt_life, 10);  // shrinks ten updates, freed on the eleventh
    EXPECT_EQ(qvtest::count_effect_kind(QV_EFFECT_KIND_LIGHTNING_IMPACT), 0);
  }
}

TEST_F(EffectUpdate, ScatterProjectileSplitsThreeTimesIntoEightThatVanish) {
  // Three generations double one projectile to 2, 4 and then 8. The start is 20000 above the
  // floor, so that the fall does not end the run early.
  const QvEffectRecord* first = effect_spawn_scatter_projectile(
      1, QV_EFFECT_COLLISION_TARGET_ACTORS, VECTOR{100000, -20000, 100000, 0}, STILL, 3, 4, 3000);
  std::vector<int> counts;
  for (int u = 1; u <= 31; ++u) {
    effect_pool_update();
    counts.push_back(qvtest::count_effect_kind(QV_EFFECT_KIND_SCATTER_PROJECTILE));
  }
  // Each split comes after 4, then 5 and 5 more updates, and the last generation lives 15 more.
  // A sibling takes a higher record and steps in the pass that made it, so it runs one update
  // ahead.
  const std::vector<int> expected{1, 1, 1, 2, 2, 2, 2, 3, 4, 4, 4, 5, 7, 8, 8, 8,
                                  8, 8, 8, 8, 8, 8, 8, 8, 8, 7, 4, 1, 0, 0, 0};
  // The first record splits on updates 4, 9 and 14. Its siblings run up to three updates ahead, so
  // the eight last ones are 0, 1, 2 and 3 ahead in numbers 1, 3, 3 and 1. They vanish in the same
  // proportion, which gives 8, 7, 4, 1, 0 on updates 25 to 29.
  EXPECT_EQ(counts, expected);
  // The first record is itself one of the last eight: a split counts it down from 3 and keeps it,
  // rather than replacing it with two new ones.
  EXPECT_EQ(first->generations_remaining, 0);
}

TEST_F(EffectUpdate, FireWallBranchesOnTheSeventhUpdateOfEachGeneration) {
  effect_spawn_fire_wall(10, QvEffectType{19}, VECTOR{100000, 0, 100000, 0}, STILL, QV_EFFECT_GROUND_BRANCH_ROOT);
  std::vector<int> walls;
  for (int u = 1; u <= 14; ++u) {
    effect_pool_update();
    walls.push_back(qvtest::count_effect_kind(QV_MAGIC_FIRE_WALL));
  }
  // The vector counts from 0, so walls[5] is the state after update 6 and walls[6] the one after
  // update 7. A branch already steps in the pass that made it, so its own seventh update is update
  // 13, at walls[12].
  EXPECT_EQ(walls[5], 1);
  EXPECT_EQ(walls[6], 3);
  EXPECT_EQ(walls[11], 3);
  EXPECT_EQ(walls[12], 5);
  EXPECT_EQ(walls[13], 5);
  // The root took record 0 of the empty pool, so its first branch is in record 1.
  const QvEffectRecord& side = effect_state.records[1];
  EXPECT_EQ(side.branch_role, QV_EFFECT_GROUND_BRANCH_QUARTER_TURN);
  EXPECT_EQ(side.position.vz, 100000);  // a quarter turn to the side, 1500 away
  // Either side is accepted for the branch; the whole offset has to lie on x, with none left on z.
  EXPECT_EQ(std::abs(side.position.vx - 100000), 1500);
}

TEST_F(EffectUpdate, ABranchBesideAWallAtTheEdgeOfTheCoordinatesWrapsAround) {
  // The corner is chosen so that a step down in x and a step up in z both leave the 32-bit range.
  QvEffectRecord* root = effect_spawn_fire_wall(10, QvEffectType{19}, VECTOR{INT32_MIN, 0, INT32_MAX, 0}, STILL,
                                                QV_EFFECT_GROUND_BRANCH_ROOT);
  ASSERT_NE(root, nullptr);
  // A branch takes the lowest free record.
  const QvEffectRecord* left = effect_pool_find_free();
  // 1024 is a quarter of the 4096 units in a full turn, which puts the whole distance of 1500 on x
  // and leaves z alone. The free record was looked up before this call because the spawn's result
  // is not used here.
  effect_spawn_ground_branch(10, root, 1024, QV_EFFECT_GROUND_BRANCH_LEAF);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(left->type, QV_EFFECT_SLOT_FREE);
  // One below INT32_MIN is INT32_MAX, so 1500 below it is 1499 less than INT32_MAX. The step past
  // the highest z mirrors this and ends at INT32_MIN + 1499.
  EXPECT_EQ(left->position.vx, INT32_MAX - 1499);  // 1500 below the lowest x
  EXPECT_EQ(left->position.vz, INT32_MAX);
  const QvEffectRecord* ahead = effect_pool_find_free();
  effect_spawn_ground_branch(10, root, 0, QV_EFFECT_GROUND_BRANCH_LEAF);
  ASSERT_NE(ahead, nullptr);
  ASSERT_NE(ahead->type, QV_EFFECT_SLOT_FREE);
  EXPECT_EQ(ahead->position.vz, INT32_MIN + 1499);  // 1500 past the highest z
  // The whole fire, with its flames scattered around each wall, burns out there.
  effect_pool_reset();
  effect_spawn_fire_wall(10, QvEffectType{19}, VECTOR{INT32_MIN, 0, INT32_MIN, 0}, STILL, QV_EFFECT_GROUND_BRANCH_ROOT);
  int most_flames = 0;
  for (int u = 1; u <= 120; ++u) {
    effect_pool_update();
    most_flames = std::max(most_flames, qvtest::count_effect_kind(QV_EFFECT_KIND_GROUND_BRANCH_VISUAL));
  }
  // Without this check the run could pass without ever having placed a flame beside the edge.
  EXPECT_GT(most_flames, 0);
  EXPECT_EQ(qvtest::count_effect_kind(QV_MAGIC_FIRE_WALL), 0);
}

TEST_F(EffectUpdate, SwingingHazardSwingsThereAndBackAndStopsAtTheBottomWhenReleased) {
  QvEffectRecord* hazard = effect_spawn_swinging_hazard_short(
      3, QvEffectType{35}, VECTOR{100000, -8000, 100000, 0}, STILL, SVECTOR{0, 1024, 0, 0});
  std::vector<int> angles;
  for (int u = 0; u < 80; ++u) {
    effect_pool_update();
    angles.push_back(hazard->rotation.vx);
  }
  // The first steps down are 20 and 30, so the swing gains 10 an update as it heads for the
  // bottom.
  EXPECT_EQ(angles[0], 502);
  EXPECT_EQ(angles[1], 482);
  EXPECT_EQ(angles[2], 452);
  int lowest = 0;
  for (int a : angles) lowest = std::min(lowest, a);
  EXPECT_EQ(lowest, -488);
  // A full swing there and back takes 39 updates. The 80 samples give 41 pairs, so more than one
  // whole period is compared.
  for (int u = 0; u + 39 < 80; ++u) EXPECT_EQ(angles[u], angles[u + 39]) << u;

  // The phase is written by hand in mid-swing. The hazard does not stop at once but carries on
  // until it comes to the bottom, where phase 10 begins.
  hazard->phase = 1;  // released
  int stopped = 0;
  for (int u = 1; u <= 40 && stopped == 0; ++u) {
    effect_pool_update();
    if (hazard->phase == 10) stopped = u;
  }
  ASSERT_NE(stopped, 0);
  EXPECT_EQ(hazard->rotation.vx, 0);
  const int y = hazard->position.vy;
  qvtest::run_effect_updates(60);
  EXPECT_EQ(hazard->phase, 41);  // it rests after drawing back up
  // The lift is 60 an update while the phase counts from 10 to 41, which is 31 steps or 1860 in
  // all. The rest of the 60 updates must not move it any further.
  EXPECT_EQ(hazard->position.vy, y - 31 * 60);
  // A hazard at rest keeps its record; it is not freed after the lift.
  EXPECT_EQ(hazard->type, 35);
}

TEST_F(EffectUpdate, RadialBlastHitsInAWideningCircle) {
  player_state.magic_defense = player_state.fire_defense = 20;
  struct Case {
    // A first_hit of 0 means that the player is never reached. The farther the player stands, the
    // later the circle arrives and the fewer updates are left in which it can hit.
    int distance, first_hit, hits;
  } cases[] = {{0, 1, 6}, {1000, 5, 4}, {3000, 11, 1}, {3500, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    effect_pool_reset();
    // Health is refilled for each case, so the damage of one distance does not run on into the
    // next.
    player_state.vitals.current_hp = qvtest::EFFECT_PLAYER_HP;
    qvtest::place_effect_player(100000 + c.distance, -1500, 100000);
    effect_spawn_radial_blast(10, QvEffectType{35}, VECTOR{100000, 0, 100000, 0}, STILL, Normal, 1);
    int first = 0, hits = 0;
    for (int u = 1; u <= 14; ++u) {
      // Hits are seen as drops in health across one update, so an update counts once however much
      // it takes off.
      const int hp = player_state.vitals.current_hp;
      effect_pool_update();
      if (player_state.vitals.current_hp < hp) {
        ++hits;
        if (first == 0) first = u;
      }
    }
    EXPECT_EQ(first, c.first_hit);
    EXPECT_EQ(hits, c.hits);
    // Fourteen updates outlast the blast, so no hit can come after the count was taken.
    EXPECT_EQ(qvtest::count_effect_kind(QV_EFFECT_KIND_RADIAL_BLAST), 0);
  }
}

TEST_F(EffectUpdate, FireBallBurnsACreatureAndBursts) {
  QvActor* creature = qvtest::spawn_test_creature(100000, 0, 100000);
  ASSERT_NE(creature, nullptr);
  const int health = creature->health;
  // The ball starts 2000 short of the creature and flies 300 an update, so it arrives well within
  // the 20 updates allowed.
  QvEffectRecord* ball =
      effect_spawn_fire_ball(10, QvEffectType{17}, VECTOR{100000, -700, 98000, 0}, SVECTOR{0, 0, 300, 0});
  ASSERT_NE(update_leaving_phase_zero(*ball, 20), 0);
  EXPECT_LT(creature->health, health);
  std::vector<int> renders;
  for (int u = 0; u < 4; ++u) {
    effect_pool_update();
    renders.push_back(ball->render_id.value);
  }
  // The burst shows one sprite an update, 1 to 4, and the fifth update frees the record.
  EXPECT_EQ(renders, (std::vector<int>{1, 2, 3, 4}));
  effect_pool_update();
  EXPECT_EQ(ball->type, QV_EFFECT_SLOT_FREE);
}

TEST_F(EffectUpdate, EmergingProjectileRisesFliesAndFallsHarmlesslyThroughACreature) {
  QvActor* creature = qvtest::spawn_test_creature(100000, 0, 104000);
  const int health = creature->health;
  QvEffectRecord* p = effect_spawn_emerging_projectile(3, QvEffectType{35}, VECTOR{100000, -700, 100000, 0},
                                                       SVECTOR{0, 0, 400, 0});
  qvtest::run_effect_updates(20);
  // After 20 updates the rise is over: the projectile is in its flight phase and back at the
  // height it was spawned with.
  EXPECT_EQ(p->phase, 0);
  EXPECT_EQ(p->position.vy, -700);
  int fell = 0;
  for (int u = 1; u <= 60 && p->type != QV_EFFECT_SLOT_FREE; ++u) {
    effect_pool_update();
    // Phase 120 is the fall. The last update that ended in it is kept, only to show that the
    // record went through it before it was freed.
    if (p->phase == 120) fell = u;
  }
  EXPECT_NE(fell, 0);
  EXPECT_EQ(p->type, QV_EFFECT_SLOT_FREE);
  // The y is read from the freed record. It lies more than 3000 below the floor at 0, so the
  // projectile sank through the floor instead of bursting on it.
  EXPECT_GT(p->position.vy, 3000);
  EXPECT_EQ(creature->health, health);
}

TEST_F(EffectUpdate, HomingProjectileSeeksThePlayerAndBursts) {
  player_state.magic_defense = player_state.fire_defense = 20;
  qvtest::place_effect_player(100000, -1500, 120000);
  // Cells are 2000 wide, so x 100000 and z 120000 give column 50 and row 60. The mark has to agree
  // with the position set above.
  collision_adjust_cell_occupancy(50, 60, 1);  // the player's cell, as the position sync marks it
  QvEffectRecord* p = effect_spawn_homing_projectile(3, QvEffectType{35}, VECTOR{100000, -1500, 100000, 0}, STILL,
                                                     Alternate, STILL, QV_EFFECT_HOMING_PLAYER, 1);
  effect_target_players[0] = 0;
  int burst = 0;
  for (int u = 1; u <= 60 && burst == 0; ++u) {
    effect_pool_update();
    if (p->type == QV_EFFECT_SLOT_FREE) burst = u;
  }
  ASSERT_NE(burst, 0);
  const QvEffectRecord* blast = qvtest::find_effect_kind(QV_EFFECT_KIND_RADIAL_BLAST);
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->base_render_id.value, 17);  // the alternate variant carries on
  EXPECT_LT(std::abs(blast->position.vz - 120000), 1000);
  // The blast needs updates of its own to widen: a player 1000 from the centre is first hit on the
  // fifth.
  qvtest::run_effect_updates(12);
  EXPECT_LT(player_state.vitals.current_hp, qvtest::EFFECT_PLAYER_HP);
}

TEST_F(EffectUpdate, WindCutterStopsAtAWall) {
  for (int row = 0; row < 100; ++row) {  // a wall two cells thick
    // The grid is indexed by row * 100 + column. Blocking columns 52 and 53 in all 100 rows covers
    // x 104000 to 107999 whatever the cutter's z.
    map_collision_grid[row * 100 + 52] = QV_MAP_CELL_BLOCKED;
    map_collision_grid[row * 100 + 53] = QV_MAP_CELL_BLOCKED;
  }
  QvEffectRecord* cutter =
      effect_spawn_wind_cutter(10, QvEffectType{17}, VECTOR{101000, -500, 100500, 0}, SVECTOR{800, 0, 0, 0}, 0);
  // It passes over the wall's near half (105000 is still in it) and stops at 105800.
  EXPECT_EQ(update_leaving_phase_zero(*cutter, 10), 7);
  EXPECT_EQ(cutter->phase, 1);
  // Six steps of 800 lead from 101000 to 105800. The seventh update changes the phase and leaves
  // the position as it is.
  EXPECT_EQ(cutter->position.vx, 105800);
  effect_pool_update();
  EXPECT_EQ(cutter->type, QV_EFFECT_SLOT_FREE);
}

TEST_F(EffectUpdate, FloorDeformationRaisesHoldsAndLowersTheSegmentCellByCell) {
  effect_pool_spawn_floor_deformation(4, 1, 150, 800, 88, 270);
  // The spawn's result is not used; in an empty pool the deformation takes record 0.
  const QvEffectRecord& r = effect_state.records[0];
  auto height = [](int i) {
    return map_floor_height_grid[(82 + i) * 100 + 32];
  };                               // segment 4 runs down rows
  qvtest::run_effect_updates(10);  // progress 1500: cells at 1500, 700, -100
  // A cell's height is its progress, held between 0 and 4096, times 100 / 4096 and rounded down:
  // 1500 gives 36, 700 gives 17 and -100 gives 0. Each cell trails the one before it by 800.
  EXPECT_EQ(height(0), 36);
  EXPECT_EQ(height(1), 17);
  EXPECT_EQ(height(2), 0);
  qvtest::run_effect_updates(78);
  // 88 updates of 150 make 13200. The twelfth cell trails by 11 * 800, which leaves it 4400.
  EXPECT_EQ(r.floor_deformation.progress, 13200);
  EXPECT_EQ(height(11), 100);  // the twelfth cell at 4400, held at 4096
  EXPECT_EQ(r.phase, 0);
  effect_pool_update();
  EXPECT_EQ(r.phase, 1);
  // The hold lasts 270 updates in phase 1, and one more update moves it on to lowering.
  qvtest::run_effect_updates(270);
  EXPECT_EQ(r.phase, 1);
  effect_pool_update();
  EXPECT_EQ(r.phase, 2);
  effect_pool_update();
  // The first lowering step takes 150 off 4096, and 3946 gives 96. The next cell trails by 800 and
  // is still at full height.
  EXPECT_EQ(height(0), 96);  // 3946
  EXPECT_EQ(height(1), 100);
  qvtest::run_effect_updates(87);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(height(i), 0) << i;
  // The floor is flat after 88 lowering steps, but the record is only given back on the update
  // after that.
  EXPECT_EQ(r.type, QV_EFFECT_FLOOR_DEFORM_TYPE);
  effect_pool_update();
  EXPECT_EQ(r.type, QV_EFFECT_SLOT_FREE);
}

TEST_F(EffectUpdate, FloorDeformLinesSkipSegmentsOutsideTheTable) {
  const std::uint8_t before = map_floor_height_grid[80 * 100 + 65];
  // The table holds segments 0 to 4, so these are one below it, one past its end and one far
  // outside.
  for (int n : {-1, 5, 1000}) effect_floor_deform_line(n, 4096, 0);
  EXPECT_EQ(map_floor_height_grid[80 * 100 + 65], before);
  // Full progress with no lag raises the segment's cells together. Segment 0 runs along columns,
  // unlike segment 4 above.
  effect_floor_deform_line(0, 4096, 0);
  EXPECT_EQ(map_floor_height_grid[80 * 100 + 65], 100);
  EXPECT_EQ(map_floor_height_grid[80 * 100 + 66], 100);
}

TEST_F(EffectUpdate, KindsTakenFromOutsideDataAreRangeChecked) {
  QvEffectRecord* trail =
      effect_spawn_ground_trail(1, 1, VECTOR{100000, -500, 100000, 0}, STILL, 200);
  QvEffectRecord* odd = effect_spawn_fire_ball(1, QvEffectType{1}, VECTOR{100000, -500, 100000, 0}, STILL);
  // The kind is overwritten after a normal spawn, so only the choice of the step function meets
  // the odd value.
  odd->kind = static_cast<QvEffectKind>(200);
  qvtest::run_effect_updates(3);  // no step for kind 200, no parent record 200
  EXPECT_EQ(trail->phase, 0);
  EXPECT_EQ(odd->phase, 0);
  EXPECT_EQ(odd->position.vy, -500);
}
}  // namespace

// A record that a mod or a raw write left at the edge of the coordinates moves on by sums that wrap
// as in the console's 32-bit registers (the sanitized build stops on any that overflows).
TEST_F(EffectUpdate, MotionsAtTheEdgeOfTheCoordinatesWrapAround) {
  using Spawn = QvEffectRecord* (*)();
  struct Case {
    const char* motion;
    Spawn spawn;
    // Setting the phase by hand goes straight to the motion under test, without the updates that
    // normally lead to it.
    std::uint8_t phase;
    // The expected value gives the step. A fall from INT32_MAX to INT32_MIN + 19 is 20 down, since
    // the first unit already wraps; a rise from INT32_MIN + 100 to INT32_MAX - 74 is 175 up.
    std::int32_t y, expected_y;
  } cases[] = {
      {"a projectile falls", [] { return effect_spawn_emerging_projectile(3, QvEffectType{35}, VECTOR{}, STILL); }, 120, INT32_MAX,
       INT32_MIN + 19},
      {"a projectile rises", [] { return effect_spawn_emerging_projectile(3, QvEffectType{35}, VECTOR{}, STILL); }, 100,
       INT32_MIN + 100, INT32_MAX - 74},
      {"a flame sinks", [] { return effect_spawn_ground_branch_visual(3, QvEffectType{19}, VECTOR{}, STILL); }, 4, INT32_MIN,
       INT32_MAX - 1799},
      {"a hazard is lifted", [] { return effect_spawn_swinging_hazard_short(3, QvEffectType{19}, VECTOR{}, STILL, STILL); }, 10,
       INT32_MIN + 10, INT32_MAX - 49},
      {"an orbit is lifted", [] { return effect_spawn_orbiting_projectile(3, QvEffectType{19}, VECTOR{}, STILL); }, 2, INT32_MIN,
       INT32_MAX - 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion);
    effect_pool_reset();
    QvEffectRecord* r = c.spawn();
    ASSERT_NE(r, nullptr);
    r->phase = c.phase;
    // The direction is cleared and the position set after the spawn, so y changes only by the
    // phase's own step.
    r->direction = STILL;
    r->position = VECTOR{50000, c.y, 50000, 0};
    effect_pool_update();
    EXPECT_EQ(r->position.vy, c.expected_y);
  }
  // A homing projectile's flight takes it past the highest z to the lowest.
  effect_pool_reset();
  QvEffectRecord* homing = effect_spawn_homing_projectile(3, QvEffectType{35}, VECTOR{50000, -1500, INT32_MAX - 100, 0}, STILL,
                                                          Normal, STILL, QV_EFFECT_HOMING_PLAYER, 1);
  ASSERT_NE(homing, nullptr);
  effect_pool_update();
  // The start is only 100 below the highest z, so one step crosses it. The bound shows that z came
  // out just above the lowest value.
  EXPECT_LT(homing->position.vz, INT32_MIN + 1000);
}
