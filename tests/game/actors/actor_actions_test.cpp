// tests/game/actors/actor_actions_test.cpp: creature action timelines: a bite lands once, a blocked
// pursuer backs off, a jump lands on the player once and bounces, dying drops loot and leads back
// to sleep by slot state, and the boss's end.
#include <cstring>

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
// Plays creature actions update by update and checks the damage, loot, effects and world flags
// they leave. The fixture clears the shared pools, loads definitions before placements and
// initializes slot 0, which `a` points to; a test that needs another kind of creature loads again
// over it. Apart from the after-death cases, which run the whole pool pass, the tests bind the
// creature, set an action and call its update themselves, sometimes placing phase and progress by
// hand just before the moment of interest. Player state, map grids and the random generator are
// globals, so they are prepared before the action runs.
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

class ActorActions : public testing::Test {
 protected:
  void TearDown() override { qvtest::leave_open_floor(); }

  void SetUp() override {
    qvtest::leave_open_floor();
    qvtest::reset_open_floor();
    qv::random_seed(7);
    // Both pools are globals that outlive a test. Later checks read fixed object slots and count
    // every used effect record, so leftovers would be taken for new loot or blasts.
    map_object_pool_clear();
    effect_pool_reset();
    load({qvtest::walking_actor_definition()}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  }

  // Replaces what SetUp loaded and points `a` at slot 0 again. Only slot 0 is initialized; a test
  // with a second placement has to initialize that slot itself.
  void load(const std::vector<QvActorDefinition>& definitions,
            const std::vector<qvtest::ActorPlacement>& placements) {
    const std::string d = qvtest::actor_definitions_chunk(definitions);
    actor_definitions_load(bytes(d), d.size());
    const std::string p = qvtest::actor_placements_chunk(placements);
    actor_pool_load_placements(bytes(p), p.size());
    actor_initialize_slot(0);
    a = &actor_state.actors[0];
  }

  // The player's body and the creatures' target at the same point, feet on the floor.
  static void place_player(int x, int z) {
    // Heights grow downward: -1500 is 1500 units above the floor at 0.
    player_state.camera_position = VECTOR{x, -1500, z, 0};
    player_state.foot_height = 0;
    actor_set_player_transform(&player_state.camera_position, nullptr);
  }

  // Leaves the loop at the first update that ends in another action, so phase and progress can be
  // read as they stand at the switch; `updates` only bounds an action that fails to end.
  void run(std::uint8_t action, int updates) {
    actor_bind_current(a);
    actor_set_action(a, action);
    for (int i = 0; i < updates; ++i) {
      actor_update_current_action();
      if (a->action != action) break;
    }
    actor_bind_current(nullptr);
  }

  QvActor* a = nullptr;
};

TEST_F(ActorActions, MeleeLandsExactlyOnce) {
  VECTOR player{a->position.vx, -1500, a->position.vz - 1000, 0};  // straight ahead of yaw 0
  actor_set_player_transform(&player, nullptr);
  player_state.vitals.maximum_hp = player_state.vitals.current_hp = 900;
  actor_bind_current(a);
  actor_set_action(a, QV_ACTOR_ACTION_MELEE_ATTACK);
  int hits = 0;
  std::uint16_t hp = player_state.vitals.current_hp;
  // Three ways out: 16 updates, a change of action, or a progress of 255. The bound keeps a stuck
  // attack from hanging the test, and the final phase check then fails if the clip was not played
  // out.
  for (int i = 0; i < 16 && a->action == QV_ACTOR_ACTION_MELEE_ATTACK && a->action_progress != 255;
       ++i) {
    actor_update_current_action();
    if (player_state.vitals.current_hp != hp) ++hits;
    hp = player_state.vitals.current_hp;
    if (a->animation_phase < 4095) {
      EXPECT_EQ(a->action_progress, 240);
    }
  }
  actor_bind_current(nullptr);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(a->animation_phase, 4095);
}

TEST_F(ActorActions, BlockedPursuerBacksOff) {
  VECTOR player{a->position.vx, -1500, a->position.vz - 20000, 0};
  actor_set_player_transform(&player, nullptr);
  // Cells are indexed as x + z * size, so this blocks rows 40 to 49 of column 50. With 2000 units
  // to a cell, row 49 covers z 98000 to 99999.
  for (int z = 40; z < 50; ++z) map_collision_grid[50 + z * QV_MAP_GRID_SIZE] = QV_MAP_CELL_BLOCKED;
  a->position.vz = 50 * 2000 + 100;  // right against the wall row 49
  // The position was written directly, so the cell has to be derived from it again before the
  // pursuit looks at its surroundings.
  actor_update_cell_from_position(a);
  actor_bind_current(a);
  actor_set_action(a, QV_ACTOR_ACTION_PURSUE);
  actor_update_current_action();  // entry
  actor_update_current_action();  // blocked: backs off for 13..28 updates
  EXPECT_GE(a->action_progress, 13);
  EXPECT_LE(a->action_progress, 28);
  const int z = a->position.vz;
  actor_update_current_action();
  EXPECT_GT(a->position.vz, z);  // stepped back, away from the wall
  actor_bind_current(nullptr);
}

TEST_F(ActorActions, DyingEndsAfterDeath) {
  run(QV_ACTOR_ACTION_DYING, 40);
  EXPECT_EQ(a->action, QV_ACTOR_ACTION_POST_DEATH);
  EXPECT_EQ(a->animation_phase, 4095);
  EXPECT_EQ(a->action_progress, 0);
}

TEST_F(ActorActions, JumpLandingOnThePlayerHurtsOnceAndBounces) {
  QvActorDefinition d = qvtest::walking_actor_definition();
  d.action_animations[QV_ACTOR_ANIM_JUMP] = static_cast<QvAnimationClip>(1);
  d.special_attack.range = 1500;
  load({d}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  std::memset(map_cell_attribute_grid.bytes(), 254,
              sizeof map_cell_attribute_grid);  // a high ceiling
  player_state.vitals.maximum_hp = player_state.vitals.current_hp = 900;

  // Coming down 500 units beside the player, the swing already made.
  place_player(a->position.vx + 500, a->position.vz);
  actor_bind_current(a);
  actor_set_action(a, QV_ACTOR_ACTION_JUMP_ATTACK);
  // These fields are written after actor_set_action so that the next update finds the creature in
  // mid-fall instead of at the start of a jump. A positive velocity means downward.
  a->action_progress = 3;
  a->vertical_state = QV_ACTOR_VERTICAL_JUMP_ATTACK;
  a->vertical_velocity = 200;
  a->position.vy = -1800;
  a->animation_phase = 2000;
  a->animation_step = 140;
  actor_update_current_action();
  // The swing is already spent, so this loss comes from the landing itself.
  EXPECT_LT(player_state.vitals.current_hp, 900);
  EXPECT_EQ(a->vertical_velocity, -120);
  EXPECT_EQ(a->animation_phase, 0);
  const std::uint16_t hp = player_state.vitals.current_hp;
  actor_update_current_action();  // rising off the player's head
  EXPECT_EQ(player_state.vitals.current_hp, hp);
  // One step at the bounce speed: -1800 - 120 = -1920, which is higher up. The player loses
  // nothing on this update, although the two are still close together.
  EXPECT_EQ(a->position.vy, -1920);

  // A whole jump at a player 5000 units ahead: one swing at most, then it lands and ends.
  qvtest::reset_open_floor();
  load({d}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  // Filled after the floor reset, so the high ceiling is what the jump meets.
  std::memset(map_cell_attribute_grid.bytes(), 254, sizeof map_cell_attribute_grid);
  player_state.vitals.current_hp = 900;
  place_player(a->position.vx, a->position.vz - 5000);
  actor_bind_current(a);
  actor_set_action(a, QV_ACTOR_ACTION_JUMP_ATTACK);
  int losses = 0, updates = 0;
  for (; updates < 60 && a->action == QV_ACTOR_ACTION_JUMP_ATTACK && a->action_progress != 255;
       ++updates) {
    const std::uint16_t before = player_state.vitals.current_hp;
    actor_update_current_action();
    // Adds 1 for an update in which the hit points changed, whatever the amount.
    losses += player_state.vitals.current_hp != before;
  }
  actor_bind_current(nullptr);
  // Fewer than 60 updates means that the jump ended by itself and not by the loop's bound.
  EXPECT_LT(updates, 60);
  EXPECT_LE(losses, 1);
  EXPECT_EQ(a->vertical_state, QV_ACTOR_VERTICAL_NONE);
  EXPECT_EQ(a->position.vy, 0);
  // The middle of row 50 is 101000, so the creature must end below 99000, in row 49 or beyond.
  EXPECT_LT(a->position.vz, 50 * 2000 + 1000 - 2000);  // charged toward the player
}

// The game's generator, to foresee the draws of an update.
int next_draw(std::uint32_t& state) {
  // Unsigned arithmetic wraps modulo 2^32. The draw is bits 16 to 30 of the new state, 0 to 32767.
  // Only the caller's copy advances; the real generator is not touched.
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

TEST_F(ActorActions, DyingDropsGoldAndItemsBySlotState) {
  struct Case {
    std::uint8_t slot_state;
    std::uint8_t placement_drop;
    std::uint8_t definition_drop;
    int item_slot;  // where the item lands, -1 for none
  };
  // The two drop ids differ so that a mix-up of sources shows. A persistent creature leaves its
  // placement's 5 in slot 180, a respawning one its definition's 7 in slot 170. The homebound and
  // dynamic rows hold 99 in the placement and the definition respectively, and expect no item even
  // though the other source names one.
  const Case cases[] = {
      {QV_ACTOR_SLOT_PERSISTENT, 5, 7, 180},
      {QV_ACTOR_SLOT_HOMEBOUND, 99, 7, -1},
      {QV_ACTOR_SLOT_DYNAMIC, 5, 99, -1},  // no draw for the item either
      {QV_ACTOR_SLOT_RESPAWNING, 5, 7, 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.slot_state));
    map_object_pool_clear();
    QvActorDefinition d = qvtest::walking_actor_definition();
    d.gold_drop_limit = 30000;
    d.action_parameters.drop_object = static_cast<QvObjectId>(c.definition_drop);
    d.action_parameters.drop_chance = 255;
    qvtest::ActorPlacement placement{c.slot_state, 0, 0, 0, 50, 50};
    placement.death_drop_object_id = c.placement_drop;
    load({d}, {placement});
    actor_bind_current(a);
    actor_set_action(a, QV_ACTOR_ACTION_DYING);
    a->action_progress = 1;
    a->animation_clip = d.action_animations[QV_ACTOR_ANIM_DYING];
    a->animation_phase = 1900;  // the next step crosses 2048
    // Copied right before the one update under test, because the foreseen draws only match if
    // nothing else draws in between. The generator is not reseeded per case, so each case starts
    // from wherever the previous one left it.
    std::uint32_t state = qv::random_peek();
    // Scales the draw to 0..29999: a draw of 16384 gives 30000 * 16384 >> 15 = 15000. The largest
    // product, about 983 million, still fits an int.
    const int gold = (30000 * next_draw(state)) >> 15;
    next_draw(state);  // the pickup's place
    next_draw(state);  // and its yaw
    actor_update_current_action();
    actor_bind_current(nullptr);

    const QvMapObject& pickup = map_object_state.objects[160];
    ASSERT_NE(gold, 0);
    EXPECT_EQ(pickup.object_id, 39);
    // The amount is split over two bytes, low byte in link_id and high byte in action_parameter:
    // 15000 is 0x3A98, stored as 0x98 and 0x3A.
    EXPECT_EQ(pickup.link.link_id | pickup.link.action_parameter << 8, gold);
    if (c.item_slot < 0) {
      // Exactly the three foreseen draws were made, so the item was ruled out without a draw.
      EXPECT_EQ(qv::random_peek(), state);
      for (int slot = 170; slot < 190; ++slot)
        EXPECT_EQ(map_object_state.objects[slot].object_id, 255) << slot;
    } else {
      EXPECT_EQ(map_object_state.objects[c.item_slot].object_id,
                c.item_slot == 180 ? c.placement_drop : c.definition_drop);
    }
  }
}

TEST_F(ActorActions, AfterDeathBySlotStateAndRespawnChance) {
  struct Case {
    std::uint8_t slot_state;
    std::uint8_t spawn_chance;
    std::uint8_t lifecycle;  // 60 pool passes after the killing blow
  };
  const Case cases[] = {
      {QV_ACTOR_SLOT_PERSISTENT, 255, QV_ACTOR_LIFECYCLE_DISABLED},
      {QV_ACTOR_SLOT_HOMEBOUND, 255, QV_ACTOR_LIFECYCLE_DISABLED},
      {QV_ACTOR_SLOT_DYNAMIC, 255, QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT},
      {QV_ACTOR_SLOT_RESPAWNING, 0, QV_ACTOR_LIFECYCLE_DORMANT},
      {QV_ACTOR_SLOT_RESPAWNING, 255, QV_ACTOR_LIFECYCLE_ACTIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.slot_state) << " " << int(c.spawn_chance));
    qvtest::reset_open_floor();
    map_object_pool_clear();
    load({qvtest::walking_actor_definition()}, {{c.slot_state, 0, 0, 0, 50, 50, c.spawn_chance}});
    // 8000 units is near enough that a creature waiting for the player to go out of range is still
    // waiting after 60 passes.
    place_player(a->position.vx + 8000, a->position.vz);
    player_state.allow_near_actor_spawn = QV_ACTOR_NEAR_SPAWN_ALLOWED;
    actor_apply_damage(0, 100, 0, 100, 0, 0, 0, 5000, QvEffectType{16});
    ASSERT_EQ(a->action, QV_ACTOR_ACTION_DYING);
    // Collected over the passes, because lying dead while still active is a passing state that the
    // final lifecycle no longer shows.
    bool lingered = false;
    for (int i = 0; i < 60; ++i) {
      actor_pool_update();
      lingered |=
          a->action == QV_ACTOR_ACTION_POST_DEATH && a->lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE;
    }
    EXPECT_TRUE(lingered);
    EXPECT_EQ(a->lifecycle, c.lifecycle);
  }
}

TEST_F(ActorActions, BossDeathBlastsByItsDyingStep) {
  for (const std::uint16_t step : {0, 512}) {
    SCOPED_TRACE(step);
    qvtest::reset_open_floor();
    effect_pool_reset();
    map_object_pool_clear();
    player_state.progress_state.current_floor = static_cast<QvFloorId>(QV_BOSS_FLOOR);
    // The defeat flag read below lives in this state, so it has to start at 0 for each step value.
    std::memset(&map_runtime_state.world_state, 0, sizeof map_runtime_state.world_state);
    // Eight entries so that the boss's definition index exists; only that entry gets the dying
    // step under test.
    std::vector<QvActorDefinition> definitions(8, qvtest::walking_actor_definition());
    definitions[QV_BOSS_DEFINITION].action_animation_steps[QV_ACTOR_ANIM_DYING] = step;
    load(definitions, {{QV_ACTOR_SLOT_PERSISTENT, QV_BOSS_DEFINITION, 0, 0, 50, 50},
                       {QV_ACTOR_SLOT_PERSISTENT, 2, 0, 0, 52, 50}});
    // The second creature is there to show what the boss's end does to others, and load() readied
    // only slot 0.
    actor_initialize_slot(1);
    place_player(a->position.vx, a->position.vz - 6000);
    actor_bind_current(a);
    actor_set_action(a, QV_ACTOR_ACTION_DYING);
    const std::uint32_t before = qv::random_peek();
    // With a step of 512 the 4096 phases take about eight updates, so 12 leave room for the end.
    // With a step of 0 the phase stands still and the bound is what ends the loop.
    for (int i = 0; i < 12 && a->lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE; ++i)
      actor_update_current_action();
    actor_bind_current(nullptr);

    int blasts = 0;
    for (const QvEffectRecord& e : effect_state.records) blasts += e.type != QV_EFFECT_SLOT_FREE;
    const std::uint8_t* floor5 =
        reinterpret_cast<const std::uint8_t*>(&map_runtime_state.world_state.floor5);
    if (step == 0) {
      // A phase that does not move crosses no blast point and does not reach its end: no effect,
      // no random draw, and the boss stays active.
      EXPECT_EQ(blasts, 0);
      EXPECT_EQ(qv::random_peek(), before);
      EXPECT_EQ(a->lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);
      EXPECT_EQ(floor5[3], 0);
    } else {
      EXPECT_EQ(blasts, 3);  // at phases 1024, 2048 and 3072
      EXPECT_EQ(a->lifecycle, QV_ACTOR_LIFECYCLE_DISABLED);
      EXPECT_EQ(floor5[3], 1);  // boss_defeat
      // The boss's end also sends the other creature into dying.
      EXPECT_EQ(actor_state.actors[1].action, QV_ACTOR_ACTION_DYING);
    }
  }
}

TEST_F(ActorActions, EffectActionLaunchesAtItsPhaseTowardThePlayer) {
  QvActorDefinition d = qvtest::walking_actor_definition();
  d.action_animations[QV_ACTOR_ANIM_EFFECT0] = static_cast<QvAnimationClip>(1);
  d.action_parameters.effect_codes[0] =
      static_cast<QvActorEffectCode>(5 | QV_ACTOR_EFFECT_PAIRED);  // two fire balls side by side
  d.effect_owner_id = 0x1207;
  d.attachment_offsets[0] = QvVec3s{0, -1000, 0};
  load({d}, {{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
  place_player(a->position.vx, a->position.vz - 8000);  // straight ahead of yaw 0
  actor_bind_current(a);
  actor_set_action(a, QV_ACTOR_ACTION_EFFECT0);
  int updates = 0;
  for (; updates < 20 && a->action == QV_ACTOR_ACTION_EFFECT0 && a->action_progress != 255; ++updates) {
    actor_update_current_action();
    // Holds in both directions: progress is 240 while the clip is still playing and something else
    // once the phase reaches 4095.
    EXPECT_EQ(a->action_progress == 240, a->animation_phase < 4095);
  }
  actor_bind_current(nullptr);
  EXPECT_EQ(updates, 16);
  int launched = 0;
  for (const QvEffectRecord& e : effect_state.records) {
    if (e.type == QV_EFFECT_SLOT_FREE) continue;
    ++launched;
    EXPECT_EQ(e.kind, 5);
    EXPECT_EQ(e.type, 35);
    // The effect keeps only the low byte of the owner id 0x1207.
    EXPECT_EQ(e.id, 0x07);
    EXPECT_LT(e.direction.vz, -500);  // flying at the player
    // The creature stands at height 0, so the launch height is the attachment offset alone.
    EXPECT_EQ(e.position.vy, -1000);
  }
  EXPECT_EQ(launched, 2);
}
}  // namespace
