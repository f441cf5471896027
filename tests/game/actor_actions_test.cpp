// tests/game/actor_actions_test.cpp: creature action timelines: a bite lands once, a blocked pursuer
// backs off, dying ends in the after-death state.
#include <cstring>

#include <gtest/gtest.h>

#include "src/game/actor_behaviour.h"
#include "src/game/collision.h"
#include "src/game/map_grids.h"
#include "src/game/player.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"

namespace {
// Runs a single creature through one action at a time, without the pool pass, and checks what the
// action leaves in its record and in the player's hit points. The fixture loads one definition and
// one placement, initializes slot 0 and keeps a pointer to it. A test then binds that slot as the
// current creature, sets an action and calls the update by hand, unbinding before it ends.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

class ActorActions : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    qv::random_seed(7);
    const std::string d = qvtest::actor_definitions_chunk({qvtest::walking_actor_definition()});
    actor_definitions_load(bytes(d), d.size());
    const std::string p = qvtest::actor_placements_chunk({{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
    actor_pool_load_placements(bytes(p), p.size());
    actor_initialize_slot(0);
    a = &actor_state.actors[0];
  }

  // `updates` is only an upper limit: the loop stops at the update that changes the action, so the
  // caller sees the next action before it has run an update.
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
  for (int i = 0; i < 16 && a->action == QV_ACTOR_ACTION_MELEE_ATTACK && a->action_progress != 255; ++i) {
    actor_update_current_action();
    // Compared with the value after the previous update, so a second bite would count as another
    // hit.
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
  // Walls rows 40 to 49 of column 50; row 49 ends at z 100000, 100 units in front of the creature.
  for (int z = 40; z < 50; ++z) map_collision_grid[50 + z * QV_MAP_GRID_SIZE] = QV_MAP_CELL_WALL;
  a->position.vz = 50 * 2000 + 100;  // right against the wall row 49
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
  // The run stops at the switch, so this is the progress the new action starts with.
  EXPECT_EQ(a->action_progress, 0);
}
}  // namespace
