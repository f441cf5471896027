// tests/game/actors/actor_pool_test.cpp: creature records, loading, spawning, awareness, choices,
// movement, hits and the determinism of the pool pass.
#include "src/game/actors/actor_pool.h"

#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "src/game/actors/actor_behaviour.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"

namespace {
// Checks the creature pool from loading to long runs. Short tests load definitions and placements,
// then call one pool function directly and read the slot it changed; a loaded creature stays
// dormant until awareness wakes it or the test initializes its slot. The long tests run a crowd
// for 1000 updates from a fixed seed and compare the creature and object pools byte for byte, once
// against a repeat and once against a creature-by-creature pass. Pools, grids, player state and
// the generator are shared globals, so each run has to put them back to the same start.
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

class Actors : public testing::Test {
 protected:
  void TearDown() override { qvtest::leave_open_floor(); }

  // Near spawning is forbidden by default, which the range tests rely on; crowd_run allows it for
  // itself. The empty placement list leaves the pool free for the spawn test.
  void SetUp() override {
    qvtest::leave_open_floor();
    qvtest::reset_open_floor();
    player_state.allow_near_actor_spawn = QV_ACTOR_NEAR_SPAWN_FORBIDDEN;
    qv::random_seed(1234);
    load({qvtest::walking_actor_definition()}, {});
  }

  // Unlike an initialized slot, a loaded one is still dormant. Tests of damage or movement call
  // actor_initialize_slot afterwards, while the spawning tests need the dormant state.
  static void load(const std::vector<QvActorDefinition>& definitions,
                   const std::vector<qvtest::ActorPlacement>& placements) {
    const std::string d = qvtest::actor_definitions_chunk(definitions);
    actor_definitions_load(bytes(d), d.size());
    const std::string p = qvtest::actor_placements_chunk(placements);
    actor_pool_load_placements(bytes(p), p.size());
  }

  static void place_player(int x, int z) {
    VECTOR p{x, -1500, z, 0};
    actor_set_player_transform(&p, nullptr);
  }

  // Runs awareness alone and not the action, so a lifecycle change can be watched without the
  // creature moving or attacking.
  static int update_slot(int slot) {
    QvActor* a = &actor_state.actors[slot];
    actor_bind_current(a);
    actor_update_awareness();
    actor_bind_current(nullptr);
    return a->lifecycle;
  }
};

TEST_F(Actors, PlacementsLoadAsDormantAtTheirCellPoint) {
  // The z cell and z offset come before those for x: cell z 10 with +500, cell x 20 with -300. The
  // x position 39700 lies inside cell 19, yet cell_x stays 20, so the cell is taken from the
  // placement and not worked out from the position.
  load({}, {{QV_ACTOR_SLOT_RESPAWNING, 3, 1, 2, 10, 20, 77, 9, 500, -300}});
  const QvActor& a = actor_state.actors[0];
  EXPECT_EQ(a.slot_state, QV_ACTOR_SLOT_RESPAWNING);
  EXPECT_EQ(a.definition_id, 3);
  EXPECT_EQ(a.culling_mode, 1);
  EXPECT_EQ(a.lifecycle, QV_ACTOR_LIFECYCLE_DORMANT);
  EXPECT_EQ(a.position.vx, 20 * 2000 - 300);
  EXPECT_EQ(a.position.vz, 10 * 2000 + 500);
  EXPECT_EQ(a.cell_x, 20);
  EXPECT_EQ(a.cell_z, 10);
  EXPECT_EQ(actor_state.actors[1].slot_state, QV_ACTOR_SLOT_FREE);
}

TEST_F(Actors, BadChunksStopTheProgram) {
  const std::string placements = qvtest::actor_placements_chunk({{7}});  // slot state 7
  // A death test runs its statement in a separate process, so the aborted load does not disturb
  // this one.
  EXPECT_DEATH(actor_pool_load_placements(bytes(placements), placements.size()),
               "Invalid actor placements.");
  const std::string definitions = qvtest::actor_definitions_chunk({}, 11);
  EXPECT_DEATH(actor_definitions_load(bytes(definitions), definitions.size()),
               "Truncated actor definitions.");
}

TEST_F(Actors, ModFloorsLoadAtMostThirtyTwoDefinitions) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(6);
  QvActorDefinition marked = qvtest::walking_actor_definition();
  marked.initial_health = 999;
  std::vector<QvActorDefinition> forty(40, marked);
  const std::string d = qvtest::actor_definitions_chunk(forty, 40);
  actor_definitions_load(bytes(d), d.size());
  // Index 31 is the thirty-second entry. The marker value shows that the load reaches it even
  // though the chunk holds 40.
  EXPECT_EQ(actor_state.definitions.entries[31].initial_health, 999);
}

TEST_F(Actors, SpawnRefusesOffMapAndFullPool) {
  // x = 200000 is the first coordinate past the edge, 100 cells of 2000 units; 199999 in the next
  // call is still on the map.
  actor_pool_spawn(0, VECTOR{200000, 0, 1000, 0}, SVECTOR{});
  EXPECT_EQ(actor_state.actors[0].slot_state, QV_ACTOR_SLOT_FREE);
  actor_pool_spawn(0, VECTOR{199999, 0, 1000, 0}, SVECTOR{5, 100, 7, 0});
  const QvActor& a = actor_state.actors[0];
  EXPECT_EQ(a.slot_state, QV_ACTOR_SLOT_DYNAMIC);
  EXPECT_EQ(a.action, QV_ACTOR_ACTION_PURSUE);
  EXPECT_EQ(a.action_progress, 0);
  EXPECT_EQ(a.tile_x, 255);
  EXPECT_EQ(a.rotation.vx, 5);
  EXPECT_EQ(a.health, 40);
  // Fills the remaining slots, so the spawn after the copy finds no free one. Comparing the whole
  // state shows that a refused spawn writes nothing at all.
  for (int i = 1; i < QV_ACTOR_POOL_SIZE; ++i)
    actor_pool_spawn(0, VECTOR{1000, 0, 1000, 0}, SVECTOR{});
  const QvActorState before = actor_state;
  actor_pool_spawn(0, VECTOR{1000, 0, 1000, 0}, SVECTOR{});
  EXPECT_EQ(std::memcmp(&before, &actor_state, sizeof before), 0);
}

TEST_F(Actors, AnimationStepsClampAndCross) {
  QvActor a{};
  a.animation_phase = 4000;
  actor_advance_animation_clamped(&a, 200);
  // 4000 + 200 passes the end and stops at 4095, and 100 - 200 stops at 0. The step is kept as a
  // size without its sign, so -200 is stored as 200.
  EXPECT_EQ(a.animation_phase, 4095);
  a.animation_phase = 100;
  actor_advance_animation_clamped(&a, -200);
  EXPECT_EQ(a.animation_phase, 0);
  EXPECT_EQ(a.animation_step, 200);
  a.animation_phase = 4000;
  actor_advance_animation_wrapped(&a, 200);
  // 4200 wraps to 4200 - 4096 = 104.
  EXPECT_EQ(a.animation_phase, 104);
  a.animation_phase = 1024;
  a.animation_step = 0;
  // With a step of 0 nothing is crossed, even when the phase sits exactly on the mark. This keeps
  // a halted clip from firing its event on every update.
  EXPECT_FALSE(actor_animation_crossed_phase(&a, 1024));
  a.animation_step = 100;
  // A step of 100 that ended at 1024 began at 924. The starting phase counts as crossed; 923 lies
  // before it.
  EXPECT_TRUE(actor_animation_crossed_phase(&a, 924));
  EXPECT_FALSE(actor_animation_crossed_phase(&a, 923));
}

TEST_F(Actors, NearSpawnRuleWaitsForTheTargetToLeave) {
  load({qvtest::walking_actor_definition()}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  const int home_x = 50 * 2000 + 1000, home_z = 50 * 2000 + 1000;
  place_player(home_x + 20000, home_z);
  EXPECT_EQ(update_slot(0), QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT);
  place_player(home_x + 27000, home_z);  // still inside the 32000 square
  EXPECT_EQ(update_slot(0), QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT);
  // Only leaving the square turns waiting into dormant. The same 27000 units that kept the
  // creature waiting above then wake it, because the outcome depends on the state it was in.
  place_player(home_x + 33000, home_z);
  EXPECT_EQ(update_slot(0), QV_ACTOR_LIFECYCLE_DORMANT);
  place_player(home_x + 27000, home_z);
  const std::uint32_t before = qv::random_peek();
  EXPECT_EQ(update_slot(0), QV_ACTOR_LIFECYCLE_ACTIVE);
  // Appearing takes at least one random draw, so the order in which creatures wake affects every
  // later draw.
  EXPECT_NE(qv::random_peek(), before);
}

TEST_F(Actors, RespawnChanceDecidesAppearance) {
  struct Case {
    std::uint8_t chance;
    bool appears;
  };
  for (const Case c : {Case{0, false}, Case{255, true}}) {
    load({qvtest::walking_actor_definition()},
         {{QV_ACTOR_SLOT_RESPAWNING, 0, 0, 0, 50, 50, c.chance}});
    place_player(50 * 2000 + 1000 + 5000, 50 * 2000 + 1000);
    // Fifty tries, so that a chance of 0 is seen to fail repeatedly. The creature with chance 255
    // appears with the player only 5000 units away, although the fixture forbids near spawns.
    for (int i = 0; i < 50; ++i) update_slot(0);
    const QvActor& a = actor_state.actors[0];
    EXPECT_EQ(a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE, c.appears) << int(c.chance);
    if (c.appears) {
      EXPECT_EQ(a.action, QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT);
    }
  }
}

TEST_F(Actors, DamageFollowsTheComponentFormula) {
  load({qvtest::walking_actor_definition()}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  actor_initialize_slot(0);
  QvActor& a = actor_state.actors[0];
  actor_apply_damage(0, 0, 0, 0, 0, 0, 0, 5000, QvEffectType{16});  // S = 5, G = 0: nothing
  EXPECT_EQ(a.health, 40);
  EXPECT_EQ(a.action, QV_ACTOR_ACTION_NONE);
  // c2 = 10, power 10: X = 120, D = 50: 70 + 14400 / 100 = 214; S = 219; G = 5000 * 21 / 5000 = 21.
  actor_apply_damage(0, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  EXPECT_EQ(a.health, 19);
  EXPECT_EQ(a.action, QV_ACTOR_ACTION_HIT_REACTION);
  actor_apply_damage(0, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  // 19 - 21 would fall below zero; health stops at 0.
  EXPECT_EQ(a.health, 0);
  EXPECT_EQ(a.action, QV_ACTOR_ACTION_DYING);
  a.animation_phase = 1548;
  a.action_progress = 1;
  actor_apply_damage(0, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  EXPECT_EQ(a.action_progress, 1);                        // too far into dying to be hit again
  actor_apply_damage(500, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});  // out-of-range slot: ignored
  EXPECT_EQ(combat_calculate_damage_component(10, 0, 5), 0);
  // The same formula without the scale of ten: X = 12 and D = 5 give 12 - 5 = 7 plus 12 * 12 / (2
  // * 5) = 14 in whole numbers, 21 in total. A zero factor, as in the line before, gives 0.
  EXPECT_EQ(combat_calculate_damage_component(10, 10, 5), 7 + 144 / 10);
}

TEST_F(Actors, RadialDamageFallsOffToTheEdge) {
  load({qvtest::walking_actor_definition()}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  actor_initialize_slot(0);
  QvActor& a = actor_state.actors[0];
  // Exactly one radius away, where the blast has fallen to nothing. At the centre the same values
  // take the full 21 from 40.
  VECTOR at_edge{a.position.vx + 3000, a.position.vy, a.position.vz, 0};
  actor_pool_apply_radial_damage(&at_edge, 3000, 0, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  EXPECT_EQ(a.health, 40);
  VECTOR centre{a.position.vx, a.position.vy, a.position.vz, 0};
  actor_pool_apply_radial_damage(&centre, 3000, 0, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  EXPECT_EQ(a.health, 19);
}

TEST_F(Actors, StepsUpToOneThousandUnits) {
  load({qvtest::walking_actor_definition()}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  actor_initialize_slot(0);
  QvActor* a = &actor_state.actors[0];
  actor_bind_current(a);
  for (const int rise : {1000, 1001}) {
    a->position.vy = rise;  // the floor is at 0, so the ground ahead is `rise` higher
    a->vertical_state = QV_ACTOR_VERTICAL_NONE;
    // Read anew for each rise, because the first round really moves the creature by 100.
    const int x = a->position.vx;
    const int result = actor_move_xz_with_collision(QvVecXZs{100, 0}, QV_ACTOR_COLLISION_STOP);
    EXPECT_EQ(result, rise == 1000 ? QV_ACTOR_MOVE_SUCCEEDED : QV_ACTOR_MOVE_BLOCKED) << rise;
    EXPECT_EQ(a->position.vx, rise == 1000 ? x + 100 : x);
  }
  actor_bind_current(nullptr);
}

TEST_F(Actors, BossIgnoresHitsBeforeItsEncounter) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(QV_BOSS_FLOOR);
  // Clears the encounter flag, so the first blast meets a boss that has not been engaged. The
  // second, identical blast differs only in that flag and takes the usual 21.
  std::memset(&map_runtime_state.world_state, 0, sizeof map_runtime_state.world_state);
  std::vector<QvActorDefinition> definitions(8, qvtest::walking_actor_definition());
  load(definitions, {{QV_ACTOR_SLOT_PERSISTENT, QV_BOSS_DEFINITION, 0, 0, 50, 50}});
  actor_initialize_slot(0);
  QvActor& boss = actor_state.actors[0];
  VECTOR centre{boss.position.vx, boss.position.vy, boss.position.vz, 0};
  actor_pool_apply_radial_damage(&centre, 3000, 4096, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  EXPECT_EQ(boss.health, 40);
  reinterpret_cast<std::uint8_t*>(&map_runtime_state.world_state.floor5)[2] =
      1;  // boss_encounter_started
  actor_pool_apply_radial_damage(&centre, 3000, 4096, 10, 0, 10, 0, 0, 0, 5000, QvEffectType{16});
  EXPECT_EQ(boss.health, 19);
}

// A walking, jumping crowd round a moving player for 1000 updates, with blasts that kill and
// drop loot; `pass` runs one update of the pool. Returns the pools at the end.
template <typename Pass>
std::pair<QvActorState, QvMapObjectState> crowd_run(int creatures, Pass pass) {
  QvActorDefinition jumper = qvtest::walking_actor_definition();
  jumper.action_animations[QV_ACTOR_ANIM_JUMP] = static_cast<QvAnimationClip>(1);
  jumper.special_attack.chance = 400;
  jumper.special_attack.range = 1500;
  jumper.action_parameters.drop_object = static_cast<QvObjectId>(7);
  jumper.action_parameters.drop_chance = 128;
  // Everything a run depends on is put back here, apart from the collision module's own state,
  // which the callers reset between runs. Any leftover would show up as a difference between two
  // runs.
  qv::random_seed(99);
  actor_reset_module_state();
  map_object_pool_clear();
  effect_pool_reset();
  std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
  std::vector<qvtest::ActorPlacement> placements;
  const int columns = creatures <= 20 ? 5 : 10;
  for (int i = 0; i < creatures; ++i) {
    // Mixes slot states 0 to 3 with walkers and jumpers, z cell before x cell. With 20 creatures,
    // number 7 gets state 3, definition 1, z cell 42 and x cell 41.
    placements.push_back({static_cast<std::uint8_t>(i % 4), static_cast<std::uint8_t>(i % 2), 0,
                          static_cast<std::uint8_t>(i % 4),
                          static_cast<std::uint8_t>(40 + i % columns),
                          static_cast<std::uint8_t>(40 + i / columns), 200});
  }
  const std::string d =
      qvtest::actor_definitions_chunk({qvtest::walking_actor_definition(), jumper});
  actor_definitions_load(bytes(d), d.size());
  const std::string p = qvtest::actor_placements_chunk(placements);
  actor_pool_load_placements(bytes(p), p.size());
  player_state.allow_near_actor_spawn = QV_ACTOR_NEAR_SPAWN_ALLOWED;
  for (int step = 0; step < 1000; ++step) {
    // The player sweeps x from 80000 to 89950 in 200 updates and then jumps back to the start, so
    // creatures keep having to turn and chase.
    VECTOR player{80000 + (step % 200) * 50, -1500, 85000, 0};
    actor_set_player_transform(&player, nullptr);
    pass();
    // Fires at steps 39, 79 and so on, 25 blasts in a run.
    if (step % 40 == 39) {  // the player's blast: hits, deaths, drops and returns
      VECTOR centre{80000 + (step % 200) * 50, 0, 85000, 0};
      actor_pool_apply_radial_damage(&centre, 8000, 2048, 20, 0, 20, 0, 0, 0, 5000, QvEffectType{16});
    }
  }
  // The pair holds copies, so the next run may overwrite the global pools.
  return std::make_pair(actor_state, map_object_state);
}

void expect_same_pools(const std::pair<QvActorState, QvMapObjectState>& first,
                       const std::pair<QvActorState, QvMapObjectState>& second) {
  EXPECT_EQ(std::memcmp(&first.first, &second.first, sizeof first.first), 0);
  EXPECT_EQ(std::memcmp(&first.second, &second.second, sizeof first.second), 0);
  // Two empty or idle pools would also compare equal. Requiring both living and dead creatures
  // shows that the run did exercise fighting.
  int active = 0, dead = 0;
  for (const QvActor& a : first.first.actors) {
    active += a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE;
    dead += a.lifecycle == QV_ACTOR_LIFECYCLE_DISABLED;
  }
  EXPECT_GT(active, 0);
  EXPECT_GT(dead, 0);
}

TEST_F(Actors, PoolPassIsDeterministic) {
  const auto first = crowd_run(20, [] { actor_pool_update(); });
  collision_reset_module_state();
  expect_same_pools(first, crowd_run(20, [] { actor_pool_update(); }));
}

// The pass answers its collision queries from grids; creature by creature with every query
// scanning its pool, the crowd ends in the same state byte for byte.
TEST_F(Actors, PoolPassMatchesScanningEveryQuery) {
  auto scanning = [] {
    for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
      QvActor* a = &actor_state.actors[slot];
      actor_bind_current(a);
      if (a->slot_state == QV_ACTOR_SLOT_FREE) continue;
      actor_update_awareness();
      // Read after awareness, so a creature that wakes in this pass also acts in it.
      if (a->lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) actor_update_current_action();
    }
    actor_bind_current(nullptr);
  };
  for (const int creatures : {20, QV_ACTOR_POOL_SIZE}) {
    SCOPED_TRACE(creatures);
    const auto scanned = crowd_run(creatures, scanning);
    collision_reset_module_state();
    expect_same_pools(scanned, crowd_run(creatures, [] { actor_pool_update(); }));
  }
}
}  // namespace
