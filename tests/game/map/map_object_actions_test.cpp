// tests/game/map/map_object_actions_test.cpp: door timelines, links, switches, emitters, reveals,
// falling loot and the reuse of drop slots.
#include "src/game/map/map_object_actions.h"

#include <cstring>

#include <gtest/gtest.h>

#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_drops.h"
#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"
#include "tests/support/map_object_builder.h"

namespace {
// Steps map objects through their actions and checks the effects on rotation, position, collision
// cells, links and effect records. Each test loads placements on top of the definitions from the
// fixture, starts an action directly, through a link or by setting a timer, and advances it with
// run. The pools, grids and player state are globals reset in SetUp, and the camera position
// serves as the player's place. Many expectations depend on exact update counts, so an added or
// removed update shifts the ones after it.
class MapObjectActions : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    map_object_pool_reset_module_state();
    map_object_reset_module_state();
    effect_pool_reset_module_state();
    effect_pool_reset();
    map_object_pool_clear();
    std::memset(&map_runtime_state.world_state, 0, 9);  // the floors' story flags
    player_state.camera_position = {150000, 0, 150000, 0};  // far from everything
    const std::string table = qvtest::object_definitions_chunk(qvtest::world_object_definitions());
    map_object_definitions_load(reinterpret_cast<const std::uint8_t*>(table.data()));
    qv::random_seed(1);
  }

  // Placements fill the pool in list order from slot 0, which is why the tests can address them as
  // slot(0), slot(1) and so on.
  void load(const std::vector<qvtest::ObjectPlacement>& placements) {
    const std::string chunk = qvtest::object_placements_chunk(placements);
    map_object_pool_load(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
  }

  static void run(int updates) {
    for (int i = 0; i < updates; ++i) map_object_pool_update();
  }

  static QvMapObject& slot(int i) { return map_object_state.objects[i]; }
  // Takes x before z, while the grid is stored row by row with z as the row.
  static std::uint8_t kind_at(int x, int z) { return map_collision_grid[z * QV_MAP_GRID_SIZE + x]; }
};

TEST_F(MapObjectActions, HingedDoorOpensWaitsForABlockedWayAndCloses) {
  // A door at (20, 20) facing yaw 1024 closes the cells (20, 21) and (21, 21); its partner beside it.
  qvtest::ObjectPlacement door{qvtest::WORLD_DOOR_ID, 20, 20, 1024};
  qvtest::ObjectPlacement partner{qvtest::WORLD_DOOR_ID, 22, 20, 1024};
  load({door, partner});
  // Slot 1 is the partner; it turns by the same amount in the opposite direction.
  slot(0).link.action_parameter = 1;
  map_object_start_action_if_idle(&slot(0), QV_MAP_OBJECT_OP_HINGED_DOOR);
  ASSERT_EQ(kind_at(20, 21), QV_MAP_CELL_BLOCKED);

  // The door turns 32 units per update, so a quarter turn of 1024 takes 32 updates. After 31 it
  // stands at 2016 and the way is still shut.
  run(31);
  EXPECT_EQ(slot(0).rotation.vy, 1024 + 31 * 32);
  EXPECT_EQ(slot(1).rotation.vy, 1024 - 31 * 32);
  EXPECT_EQ(kind_at(20, 21), QV_MAP_CELL_BLOCKED);
  run(1);  // the 32nd step opens the way
  EXPECT_EQ(slot(0).rotation.vy, 2048);
  EXPECT_EQ(kind_at(20, 21), QV_MAP_CELL_FLOOR);
  EXPECT_EQ(kind_at(21, 21), QV_MAP_CELL_FLOOR);
  EXPECT_EQ(slot(0).action_timer, 250);

  // The player stands where the door swings shut: it waits, however long.
  player_state.camera_position = {41000, 0, 43000, 0};
  collision_adjust_cell_occupancy(20, 21, 1);
  // The timer counts from 250 to 300 in the first 50 updates and then holds there for the other
  // 200, because closing cannot begin.
  run(50 + 200);
  EXPECT_EQ(slot(0).action_timer, 300);
  EXPECT_EQ(slot(0).rotation.vy, 2048);
  EXPECT_EQ(kind_at(20, 21), QV_MAP_CELL_FLOOR);

  // Only the camera moves; the occupancy count raised above stays raised, and the door closes all
  // the same.
  player_state.camera_position = {150000, 0, 150000, 0};
  // Closing blocks the cells on its first step, while opening freed them on its last, so the way
  // is never open while the leaf is moving.
  run(1);
  EXPECT_EQ(kind_at(20, 21), QV_MAP_CELL_BLOCKED);
  EXPECT_EQ(slot(0).rotation.vy, 2048 - 32);
  run(31);
  EXPECT_EQ(slot(0).rotation.vy, 1024);
  EXPECT_EQ(slot(1).rotation.vy, 1024);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_HINGED_DOOR);
  // The action stays set for one update after the door is back in place, and only then is the slot
  // idle again.
  run(1);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_NONE);
}

TEST_F(MapObjectActions, LiftDoorRisesAndFalls) {
  load({{qvtest::WORLD_LIFT_DOOR_ID, 30, 30, 0}});
  const int y = slot(0).position.vy;
  map_object_start_action_if_idle(&slot(0), QV_MAP_OBJECT_OP_LIFT_DOOR);
  // The door rises 60 units per update, and up is negative y, so 41 updates lift it by 2460 and
  // free both of its cells.
  run(41);
  EXPECT_EQ(slot(0).position.vy, y - 41 * 60);
  EXPECT_EQ(kind_at(30, 30), QV_MAP_CELL_FLOOR);
  EXPECT_EQ(kind_at(30, 31), QV_MAP_CELL_FLOOR);
  // 50 updates of waiting, then 41 to come down again.
  run(50 + 41);
  EXPECT_EQ(slot(0).position.vy, y);
  EXPECT_EQ(kind_at(30, 31), QV_MAP_CELL_BLOCKED);
  run(1);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_NONE);
}

TEST_F(MapObjectActions, LinksStartOnlyRepeatableDoorsAndReleaseEmitters) {
  qvtest::ObjectPlacement a{qvtest::WORLD_DOOR_ID, 10, 10};
  // 133 is 128 + 5: bit 7 marks a link that can fire repeatedly. The plain door below has the same
  // low bits without that mark.
  a.link.link_id = 133;
  qvtest::ObjectPlacement b = a;
  b.cell_x = 14;
  qvtest::ObjectPlacement plain = a;
  plain.cell_x = 18;
  plain.link.link_id = 5;
  qvtest::ObjectPlacement emitter{QV_MAP_OBJECT_FIRE_BALL_EMITTER, 40, 40};
  emitter.link.link_id = 5;
  load({a, b, plain, emitter});
  // This door gets a head start of ten updates, so a restart would show as its timer falling back
  // to 0.
  map_object_start_action_if_idle(&slot(1), QV_MAP_OBJECT_OP_HINGED_DOOR);
  run(10);

  map_object_pool_trigger_link(5);
  EXPECT_EQ(slot(2).action, QV_MAP_OBJECT_OP_NONE);  // bit 7 clear: never fires
  EXPECT_EQ(slot(3).link.link_id, QV_MAP_OBJECT_LINK_NONE);  // the emitter is released
  map_object_pool_trigger_link(133);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_HINGED_DOOR);
  EXPECT_EQ(slot(0).action_timer, 0);
  EXPECT_EQ(slot(1).action_timer, 10);  // already moving: not restarted

  // Clearing works on the exact link number: the door with link 5 keeps it even though the low
  // bits agree.
  map_object_pool_clear_link(133);
  EXPECT_EQ(slot(0).link.link_id, QV_MAP_OBJECT_LINK_NONE);
  EXPECT_EQ(slot(2).link.link_id, 5);
}

TEST_F(MapObjectActions, SwitchTurnsFiresItsLinkAndTurnsBack) {
  qvtest::ObjectPlacement door{qvtest::WORLD_DOOR_ID, 10, 10};
  door.link.link_id = 0x85;
  qvtest::ObjectPlacement lever{qvtest::WORLD_SWITCH_ID, 12, 12};
  lever.link.link_id = 0x85;
  qvtest::ObjectPlacement once = lever;
  once.cell_x = 16;
  once.link.link_id = 7;
  load({door, lever, once});
  // A switch keeps its moving handle in an effect record and holds that record's index in its
  // link, so the references can be taken only after loading.
  QvEffectRecord& handle = effect_state.records[slot(1).link.action_parameter];
  QvEffectRecord& once_handle = effect_state.records[slot(2).link.action_parameter];
  run(3);
  EXPECT_EQ(handle.animation_phase, 0);  // waits for an interaction

  // Setting the timer to 1 stands for the player using the switch.
  slot(1).action_timer = 1;
  slot(2).action_timer = 1;
  // The handle moves 128 units per update, so 31 updates give 3968. The next step would give 4096
  // and is held at 4095, and the link fires at that moment and not earlier.
  run(31);
  EXPECT_EQ(handle.animation_phase, 31 * 128);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_NONE);
  run(1);
  EXPECT_EQ(handle.animation_phase, 4095);
  EXPECT_EQ(slot(0).action, QV_MAP_OBJECT_OP_HINGED_DOOR);
  EXPECT_EQ(slot(1).action_timer, 3);  // a repeatable link turns back
  // A switch without bit 7 gives up its link after firing, so it cannot fire a second time.
  EXPECT_EQ(slot(2).link.link_id, QV_MAP_OBJECT_LINK_NONE);
  run(1);
  EXPECT_EQ(once_handle.animation_phase, 4095);
  EXPECT_EQ(slot(2).action_timer, 2);  // final
  run(32);
  EXPECT_EQ(handle.animation_phase, 0);
  EXPECT_EQ(slot(1).action_timer, 0);
}

TEST_F(MapObjectActions, IndicesFromRecordsAreCheckedWhereUsed) {
  qvtest::ObjectPlacement lever{qvtest::WORLD_SWITCH_ID, 12, 12};
  qvtest::ObjectPlacement door{qvtest::WORLD_DOOR_ID, 20, 20};
  load({lever, door});
  // The effect state and, further down, the collision grid are copied so that a write through a
  // bad index shows up as a difference.
  const QvEffectState effects = effect_state;
  slot(0).link.action_parameter = 200;  // no such effect record
  slot(0).link.link_id = 0x85;
  slot(0).action_timer = 1;
  slot(1).link.action_parameter = 240;  // no such partner slot
  map_object_start_action_if_idle(&slot(1), QV_MAP_OBJECT_OP_HINGED_DOOR);
  // The slot is copied after the door action has started and then turned into a copy region, so
  // its timer starts from 0 as well.
  slot(2) = slot(1);
  slot(2).object_id = static_cast<QvObjectId>(qvtest::WORLD_CONTAINER_ID);
  slot(2).action = QV_MAP_OBJECT_OP_COPY_REGION;
  slot(2).link.link_id = QV_MAP_OBJECT_LINK_NONE;
  slot(2).link.action_parameter = 17;  // no such copy region
  std::uint8_t kinds[QV_MAP_GRID_CELLS];
  std::memcpy(kinds, map_collision_grid.bytes(), sizeof kinds);
  // Five updates are few enough that the door, which needs 32 to open, does not touch the grid
  // itself; a changed cell could only come from the copy region.
  run(5);
  EXPECT_EQ(std::memcmp(&effects, &effect_state, sizeof effects), 0);
  // The door still turns by itself when its partner index lies outside the pool.
  EXPECT_EQ(slot(1).rotation.vy, 5 * 32);
  EXPECT_EQ(std::memcmp(kinds, map_collision_grid.bytes(), sizeof kinds), 0);
  EXPECT_EQ(slot(2).action_timer, 1);
}

TEST_F(MapObjectActions, EmitterFiresWhenThePlayerIsNear) {
  qvtest::ObjectPlacement fire{QV_MAP_OBJECT_FIRE_BALL_EMITTER, 40, 40};
  fire.link.link_id = 4;
  fire.link.spawn_sequence = 0x2A;
  qvtest::ObjectPlacement boss{QV_MAP_OBJECT_BOSS_PROJECTILE_EMITTER, 42, 40};
  boss.link.link_id = 4;
  load({fire, boss});
  run(5);  // the player is far away
  EXPECT_EQ(slot(0).action_timer, 0);
  EXPECT_EQ(effect_state.records[0].type, QV_EFFECT_SLOT_FREE);

  // The emitter stands at (81000, 81000), so the player is now 20000 away along z, within its
  // reach; the far corner used before was not.
  player_state.camera_position = {81000, 0, 81000 + 20000, 0};
  run(1);
  const QvEffectRecord& ball = effect_state.records[0];
  EXPECT_EQ(ball.kind, 5);
  // The emitter passes its spawn sequence on as the id of the ball.
  EXPECT_EQ(ball.id, 0x2A);
  EXPECT_EQ(ball.position.vy, slot(0).position.vy - 1400);
  // With 4096 as one, 4096 * 25 is 102400, and shifting right by 7 gives 800.
  EXPECT_EQ(ball.direction.vz, -800);  // -cos(0) * 25 >> 7
  // After a shot the timer holds a delay of at least 10 updates; the test sets only a lower bound.
  EXPECT_GE(slot(0).action_timer, 10);
  EXPECT_EQ(slot(1).action_timer, 0);  // the boss emitter waits for the encounter
  EXPECT_EQ(effect_state.records[1].type, QV_EFFECT_SLOT_FREE);

  map_runtime_state.world_state.floor5.boss_encounter_started = QV_MAP_SCRIPT_SET;
  // The fire ball still holds record 0, so the boss shot goes to record 1.
  run(1);
  EXPECT_EQ(effect_state.records[1].kind, 7);
  EXPECT_EQ(effect_state.records[1].position.vx, slot(1).position.vx + 1100);
  EXPECT_GE(slot(1).action_timer, 20);
}

TEST_F(MapObjectActions, FourthRevealedPieceOpensBothRegionsOnce) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(3);
  // Three pieces are counted in advance, so the next one revealed is the fourth and triggers the
  // copy.
  map_runtime_state.world_state.floor3.revealed_piece_count = 3;
  load({{56, 30, 30}, {63, 32, 30}});
  // A hidden piece is loaded 10000 units below its place, and up is negative, so its final height
  // is the loaded one minus 10000.
  const int y = slot(0).position.vy - 10000;
  map_collision_grid[44 * 100 + 58] =
      static_cast<QvMapCellKind>(4);  // inside the first reveal's source
  run(7);
  EXPECT_EQ(slot(0).position.vy, y);  // risen back into view
  EXPECT_EQ(map_runtime_state.world_state.floor3.revealed_piece_count, 4);
  EXPECT_EQ(kind_at(15, 48), 4);
  // A different value is put in the source cell, so a second copy would show as 5 at (15, 48).
  map_collision_grid[44 * 100 + 58] = static_cast<QvMapCellKind>(5);
  slot(1).action = QV_MAP_OBJECT_OP_NONE;
  slot(1).link.link_id = QV_MAP_OBJECT_LINK_NONE;
  // The second piece is sunk again by hand so that its reveal action can be run from the start.
  slot(1).position.vy += 10000;
  map_object_start_action_if_idle(&slot(1), QV_MAP_OBJECT_OP_REVEAL_MAP_PIECE);
  run(7);
  EXPECT_EQ(kind_at(15, 48), 4);  // not copied again
}

TEST_F(MapObjectActions, DropsFallByTheirModel) {
  map_floor_height_grid[50 * 100 + 50] = 10;  // the floor at -1000
  // The drop starts 500 below this point, at -2500, and has 1500 units to fall to the floor at
  // -1000. 101000 / 2000 puts it in cell 50.
  const VECTOR at{101000, -3000, 101000, 0};
  struct Case {
    std::uint8_t id;
    std::uint8_t action;
  } cases[] = {{10, QV_MAP_OBJECT_OP_FALL_AND_TIP},
               {45, QV_MAP_OBJECT_OP_FALL_AND_SPIN},
               {50, QV_MAP_OBJECT_OP_BOUNCE},
               {64, QV_MAP_OBJECT_OP_BOUNCE},
               {70, QV_MAP_OBJECT_OP_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.id));
    // Emptying the pool each round makes every drop land in the first slot of its range. It also
    // restarts the drop sequence, which is why it reads 1 after five drops.
    map_object_pool_clear();
    map_object_spawn_drop(QV_MAP_OBJECT_DROP_FROM_DEFINITION, c.id, at, 500);
    QvMapObject& o = slot(QV_MAP_OBJECT_DEFINITION_DROP_FIRST);
    EXPECT_EQ(o.object_id, c.id);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.position.vy, -2500);
    EXPECT_EQ(o.cell_x, 50);
    run(200);
    EXPECT_EQ(o.action, QV_MAP_OBJECT_OP_NONE);
    EXPECT_EQ(o.position.vy, c.action == QV_MAP_OBJECT_OP_NONE ? -2500 : -1000);  // model 65 up stays put
    if (c.action == QV_MAP_OBJECT_OP_FALL_AND_TIP) {
      EXPECT_EQ(o.rotation.vx, 1024);
    } else if (c.action == QV_MAP_OBJECT_OP_BOUNCE) {
      EXPECT_EQ(o.rotation.vx, 0);
    }
  }
  EXPECT_EQ(map_object_state.definition_drop_sequence, 1);
}

TEST_F(MapObjectActions, DropSlotsAreReusedByAge) {
  const VECTOR at{101000, 0, 101000, 0};
  // Ten drops with sequence numbers 0 to 9 fill the gold slots, so the eleventh has to replace
  // one.
  for (int i = 0; i < 10; ++i) map_object_spawn_gold_drop(static_cast<std::uint16_t>(100 + i), at, 0);
  QvMapObject* eleventh = map_object_spawn_gold_drop(0x1234, at, 0);
  EXPECT_EQ(eleventh, &slot(QV_MAP_OBJECT_GOLD_DROP_FIRST));  // the oldest
  // The amount 0x1234 is stored as low byte 0x34 and high byte 0x12, the same split that the saved
  // floor uses.
  EXPECT_EQ(eleventh->link.link_id, 0x34);
  EXPECT_EQ(eleventh->link.action_parameter, 0x12);
  EXPECT_EQ(eleventh->link.spawn_sequence, 10);
  EXPECT_EQ(eleventh->object_id, QV_MAP_OBJECT_GOLD_DROP_ID);
  EXPECT_EQ(eleventh->action, QV_MAP_OBJECT_OP_BOUNCE);
  EXPECT_EQ(eleventh->link.vertical_velocity, -120);
  // The drop is thrown to a point about 600 units away from where it was asked for; the small
  // tolerance allows for rounding.
  EXPECT_NEAR(fixed_vector2_length(eleventh->position.vx - at.vx, eleventh->position.vz - at.vz), 600, 8);

  // Ages count modulo 65536: a number from before the wrap is the oldest.
  for (int i = 0; i < 10; ++i) slot(170 + i).object_id = static_cast<QvObjectId>(10);
  for (int i = 0; i < 10; ++i) slot(170 + i).link.spawn_sequence = static_cast<std::uint16_t>(3 + i);
  // Seen from sequence 12, the number 65530 has age 12 - 65530 modulo 65536 = 18, while the next
  // oldest, 3, has age 9. Picking the smallest number would choose the wrong slot.
  slot(176).link.spawn_sequence = 65530;
  EXPECT_EQ(map_object_effect_pool_acquire(170, 10, 12), &slot(176));
  for (int i = 0; i < 10; ++i) slot(170 + i).link.spawn_sequence = 3;
  // When the ages are equal the first slot of the range is taken.
  EXPECT_EQ(map_object_effect_pool_acquire(170, 10, 3), &slot(170));  // every age 0
  // A free slot is preferred to replacing a drop, whatever the ages.
  slot(174).object_id = QV_MAP_OBJECT_FREE;
  EXPECT_EQ(map_object_effect_pool_acquire(170, 10, 3), &slot(174));
  // The range would run from 185 to 194, but the pool ends at 189, so only the slots up to there
  // count. Starting at 190 leaves nothing to choose from.
  EXPECT_EQ(map_object_effect_pool_acquire(185, 10, 3), &slot(185));  // kept inside the pool
  EXPECT_EQ(map_object_effect_pool_acquire(190, 10, 3), nullptr);
}

TEST_F(MapObjectActions, InteractionSearchMeasuresDoorsFromTheirFront) {
  load({{qvtest::WORLD_DOOR_ID, 20, 20, 0}, {qvtest::WORLD_CONTAINER_ID, 20, 20}});
  // The door at (41000, 41000) is reached from (43000, 40450): its offset (-2000, 0, 550) added.
  EXPECT_EQ(map_object_pool_find_interaction_from(0, 43000, 40450, 0), 0);
  // Here the door's offset would move the point to (39000, 41550), away from the door, while the
  // container is measured without an offset.
  EXPECT_EQ(map_object_pool_find_interaction_from(0, 41000, 41000, 0), 1);  // the container
  // The first argument is the slot where the search begins: from 1 the door is skipped, and the
  // container is too far from this point.
  EXPECT_EQ(map_object_pool_find_interaction_from(1, 43000, 40450, 0), -1);
  EXPECT_EQ(map_object_pool_find_interaction_from(190, 41000, 41000, 0), -1);
}
}  // namespace
