// tests/game/items/magic_test.cpp: the magic table load and the casting of the player's spells: what is
// launched, from where, aimed how and how fast.
#include "src/game/items/magic.h"

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/effect_builder.h"

namespace {
// Effects, actors and player live in globals, so the fixture rebuilds that world before each test
// and puts the eye at (100000, -1500, 100000) with a zero rotation. Tests then cast through
// player_state and read the launched effect back from effect_state.records.
class Magic : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_effect_world();
    qvtest::place_effect_player(100000, -1500, 100000);
    player_state.camera_rotation = SVECTOR{};
  }
  // The spell travels through player_state, not as an argument, and the cast to QvEffectKind lets
  // ids without an effect, such as 254, reach magic_cast too.
  static void cast(std::uint8_t spell) {
    player_state.selected_magic_id = static_cast<QvEffectKind>(spell);
    magic_cast();
  }
};

TEST_F(Magic, LoadCopiesTheWholeTable) {
  QvMagicTable table{};
  table.entries[23].mp_cost = 77;
  table.entries[4].sounds[1].note = 60;
  magic_load_records(&table);
  EXPECT_EQ(effect_state.magic.entries[23].mp_cost, 77);
  EXPECT_EQ(effect_state.magic.entries[4].sounds[1].note, 60);
  EXPECT_EQ(effect_state.magic.entries[4].damage_components[0], 0);
}

// The marker belongs to no pool; only its address matters. Finding it still stored afterwards
// shows that a spell without an effect leaves the previous target alone instead of clearing it.
TEST_F(Magic, SpellsWithoutAnEffectLaunchNothing) {
  QvActor marker{};
  actor_state.player_magic_target = &marker;
  for (std::uint8_t spell : {0, 1, 2, 3, 9, 254, 255}) cast(spell);
  for (const QvEffectRecord& r : effect_state.records) EXPECT_EQ(r.type, QV_EFFECT_SLOT_FREE);
  EXPECT_EQ(actor_state.player_magic_target, &marker);
}

TEST_F(Magic, ProjectilesLeaveBelowAndAheadOfTheEyeAtTheirSpeeds) {
  struct Case {
    std::uint8_t spell, kind;
    int speed;
  } cases[] = {{4, 4, 800}, {5, 5, 600}, {7, 7, 800}, {8, 8, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.spell});
    // Emptying the pool makes each cast land in records[0], the slot read below.
    effect_pool_reset();
    cast(c.spell);
    const QvEffectRecord& r = effect_state.records[0];
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.type, 17);
    EXPECT_EQ(r.id, 10);
    EXPECT_EQ(r.position.vx, 100000 - 200);
    EXPECT_EQ(r.position.vy, -1500 + 200);
    EXPECT_EQ(r.position.vz, 100000 + 400);
    // Spell 4 flies at 800 like spell 7, but its pitch splits the speed: with 4096 units to a
    // turn, -128 is 11.25 degrees, giving about 157 upward and 784 forward.
    if (c.spell == 4) {
      EXPECT_EQ(r.frames_remaining, 20);  // no target: pitch -128 for 20 updates
      EXPECT_EQ(r.direction.vy, -157);    // pitch -128
      EXPECT_EQ(r.direction.vz, 784);
    } else {
      EXPECT_EQ(r.direction.vx, 0);
      EXPECT_EQ(r.direction.vy, 0);
      EXPECT_EQ(r.direction.vz, c.speed);
    }
    EXPECT_EQ(actor_state.player_magic_target, nullptr);
  }
}

TEST_F(Magic, LightningBoltCountsItsTargetsDistance) {
  QvActor* creature = qvtest::spawn_test_creature(100000, 0, 101700);
  ASSERT_NE(creature, nullptr);
  cast(QV_MAGIC_LIGHTNING_BOLT);
  EXPECT_EQ(actor_state.player_magic_target, creature);
  const QvEffectRecord& r = effect_state.records[0];
  int distance = 0;
  // The search is repeated only for its distance. The creature is 1700 ahead, and the integer
  // division by 800 drops the remainder, which leaves 2 updates.
  actor_pool_find_target_in_cone(player_state.camera_position, 0, 20000, 341, &distance);
  EXPECT_EQ(r.frames_remaining, distance / 800);
  EXPECT_EQ(r.frames_remaining, 2);
}

TEST_F(Magic, FireWallStandsAheadOnTheFloorOrOnTheCreature) {
  // Cells are 2000 wide and rows hold 100 of them, so x 100000 gives column 50. A stored height of
  // 7 means y -700, since y grows downward.
  map_floor_height_grid[53 * 100 + 50] = 7;  // 106000 ahead lies in row 53
  cast(QV_MAGIC_FIRE_WALL);
  const QvEffectRecord& r = effect_state.records[0];
  EXPECT_EQ(r.kind, QV_MAGIC_FIRE_WALL);
  EXPECT_EQ(r.type, 19);
  EXPECT_EQ(r.branch_role, QV_EFFECT_GROUND_BRANCH_ROOT);
  EXPECT_EQ(r.position.vx, 100000);
  EXPECT_EQ(r.position.vz, 106000);
  EXPECT_EQ(r.position.vy, -700);

  // Past the map's edge the cell is held to column 0.
  effect_pool_reset();
  // The wall lands at x -5000, outside the map. Its position is kept as it is; only the floor
  // lookup uses column 0 of row 50, where height 9 gives -900.
  map_floor_height_grid[50 * 100 + 0] = 9;
  qvtest::place_effect_player(1000, -1500, 100000);
  player_state.camera_rotation.vy = 1024;
  cast(QV_MAGIC_FIRE_WALL);
  EXPECT_EQ(effect_state.records[0].position.vx, 1000 - 6000);
  EXPECT_EQ(effect_state.records[0].position.vy, -900);

  effect_pool_reset();
  qvtest::place_effect_player(100000, -1500, 100000);
  player_state.camera_rotation.vy = 0;
  // At 4000 ahead the creature is nearer than the default 6000, so the expected z tells the two
  // placements apart.
  QvActor* creature = qvtest::spawn_test_creature(100000, 0, 104000);
  cast(QV_MAGIC_FIRE_WALL);
  EXPECT_EQ(effect_state.records[0].position.vz, creature->position.vz);
  EXPECT_EQ(actor_state.player_magic_target, nullptr);  // not stored
}
}  // namespace
