// tests/ext/mods/pool_tables_test.cpp: qv.actors, qv.items and qv.magic on the game's records, and their refusals.
#include "port/ext/mods/pool_tables.h"

#include <cstring>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_state.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/mod_folder.h"

namespace {
// Runs short Lua chunks against the game's own global pools and reads the outcome back from the
// actor pool, the item stock and the spell entries. SetUp frees the actor pool, puts one actor in
// slot 3, opens the whole map and marks floor 1 as loaded in gameplay; TearDown clears the floor
// and the pool again because they outlive the test. A chunk that succeeds yields an empty string,
// and a refused call yields its message with the script's name and line in front. Within a test
// the steps build on each other, so their order matters.
class PoolTables : public testing::Test {
 protected:
  void SetUp() override {
    bench.config.tables = {qv::ext::actors_table(), qv::ext::items_table(), qv::ext::magic_table()};
    for (QvActor& actor : actor_state.actors) actor.slot_state = QV_ACTOR_SLOT_FREE;
    std::memset(map_collision_grid.bytes(), 1, sizeof map_collision_grid);
    std::memset(item_stock, 0, sizeof item_stock);
    qv::ext::ModGameState& state = qv::ext::mod_game_state();
    state.last_floor = 1;
    state.input_context = 1;
    QvActor& actor = actor_state.actors[3];
    actor = {};
    actor.slot_state = static_cast<QvActorSlotState>(0);
    actor.definition_id = 2;
    actor.lifecycle = QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT;  // not active: no cell occupancy
    actor.health = 30;
    actor.action = static_cast<QvActorAction>(4);
  }
  void TearDown() override {
    qv::ext::mod_game_state().last_floor = 0;
    for (QvActor& actor : actor_state.actors) actor.slot_state = QV_ACTOR_SLOT_FREE;
  }

  // Runs the script as a mod's main chunk; its error text, empty when it ran.
  std::string run(const std::string& script) {
    // Counts on across the tests, so that no two chunks run under the same mod id.
    static int serial = 0;
    return bench.run("m" + std::to_string(++serial), script);
  }

  qvtest::ModBench bench;
};
}  // namespace

TEST_F(PoolTables, ActorsActOnThePool) {
  // A slot out of range or free reads as nil and not as an error. A position is turned into a cell
  // by dividing by 2000, so 199999 falls in 99, the last one, and 2000 in cell 1.
  EXPECT_EQ(run("local a = qv.actors.list() assert(#a == 1 and a[1].slot == 3 and a[1].hp == 30 and a[1].action == 'attack')\n"
                "assert(qv.actors.get(-1) == nil and qv.actors.get(128) == nil and qv.actors.get(4) == nil)\n"
                "qv.actors.set_hp(3, 1) assert(qv.actors.get(3).hp == 1)\n"
                "qv.actors.move(3, 199999, 2000, 5000) local m = qv.actors.get(3)\n"
                "assert(m.cell_x == 99 and m.cell_z == 1 and m.yaw == 5000 & 0xFFF)\n"
                "qv.actors.kill(3)"),
            "");
  EXPECT_EQ(actor_state.actors[3].health, 0);
  EXPECT_EQ(actor_state.actors[3].lifecycle, QV_ACTOR_LIFECYCLE_DISABLED);
  // kill disabled the actor but left it in its slot. Its lifecycle is put back so that remove,
  // which does free the slot, is tried on its own.
  actor_state.actors[3].lifecycle = QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT;
  EXPECT_EQ(run("qv.actors.remove(3) assert(qv.actors.get(3) == nil)"), "");
  EXPECT_EQ(actor_state.actors[3].slot_state, QV_ACTOR_SLOT_FREE);
  for (QvActor& actor : actor_state.actors) actor.slot_state = static_cast<QvActorSlotState>(0);
  // The kind is allowed on the floor here, so a full pool is the one reason left for spawn to give
  // nil.
  qv::ext::mod_game_state().kinds_on_floor[2] = true;
  EXPECT_EQ(run("assert(qv.actors.spawn(2, 1000, 1000) == nil)"), "");  // the pool is full
  qv::ext::mod_game_state().kinds_on_floor[2] = false;
  // Slot 5 is made dying for its own row, while the other rows use slot 6 so that they reach the
  // check they are meant for.
  actor_state.actors[5].action = QV_ACTOR_ACTION_DYING;
  actor_state.actors[5].lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  // Kind 0 is blocked. Index 1 + 2 * 100 is cell 1, 2, where position 2000, 4000 lies.
  map_collision_grid[1 + 2 * 100] = static_cast<QvMapCellKind>(0);
  struct Case {
    const char* call;
    const char* error;
  };
  // The values sit just past their limits: slot 128 follows the last one, hp 0 and 65536 lie on
  // either side of 1 to 65535, and 200000 is one unit beyond the map.
  const Case cases[] = {
      {"qv.actors.set_hp(128, 5)", "actor slot 128 is not listed"},
      {"qv.actors.set_hp(6, 0)", "hp 0 is out of range (1 to 65535; kill takes an actor down)"},
      {"qv.actors.set_hp(6, 65536)", "hp 65536 is out of range (1 to 65535; kill takes an actor down)"},
      {"qv.actors.set_hp(5, 10)", "actor slot 5 is dying"},
      {"qv.actors.move(6, 200000, 0)", "position 200000, 0 is off the map"},
      {"qv.actors.move(6, 2000, 4000)", "position 2000, 4000 is in a blocked cell"},
      {"qv.actors.spawn(2, 0, 0)", "kind 2 is not on this floor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(run(c.call), std::string("main.lua:1: ") + c.error);
  }
  qv::ext::mod_game_state().last_floor = 0;
  EXPECT_EQ(run("qv.actors.list()"), "main.lua:1: qv.actors works in gameplay or a menu, with a floor loaded");
  EXPECT_EQ(run("qv.actors.kinds()"), "main.lua:1: qv.actors.kinds needs a floor loaded");
}

TEST_F(PoolTables, ItemsAndSpellsKeepTheirBounds) {
  item_stock[QV_ITEM_STOCK_PLAYER][4] = 10;
  item_stock[QV_ITEM_STOCK_PLAYER][5] = 3;
  qv::ext::mod_game_state().last_floor = 0;  // the pack works without a floor
  // Both calls return the new count and hold it to 0 to 99: 10 + 150 stops at 99, and taking 5
  // from 3 stops at 0 without an error.
  EXPECT_EQ(run("assert(qv.items.give(4, 150) == 99 and qv.items.take(5, 5) == 0 and qv.items.count(4) == 99)\n"
                "assert(qv.items.name(80) == nil and qv.items.slot(80) == nil)"),
            "");
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][4], 99);
  effect_state.magic.entries[6].learned = QV_MAGIC_LEARNED;
  effect_state.magic.entries[8].learned = QV_MAGIC_UNLEARNED;
  // Unlearning the selected spell must also clear the selection, or a spell the player lacks would
  // stay selected.
  EXPECT_EQ(run("assert(qv.magic.learned(6) and not qv.magic.learned(8))\n"
                "qv.magic.select(6) assert(qv.magic.selected() == 6)\n"
                "qv.magic.set_learned(6, false) assert(qv.magic.selected() == nil)"),
            "");
  EXPECT_EQ(effect_state.magic.entries[6].learned, 0);
  struct Case {
    const char* call;
    const char* error;
  };
  // 170 lies in the range for mods' items, but no item of that number is named here, so give
  // refuses it with a different message from the one for a bad id.
  const Case cases[] = {
      {"qv.items.count(255)", "item 255 is not an item id (0 to 79, or a mod's from 160)"},
      {"qv.items.count(80)", "item 80 is not an item id (0 to 79, or a mod's from 160)"},
      {"qv.items.give(4, 0)", "amount 0 is below 1"},
      {"qv.items.give(170, 1)", "item 170 is not a named item (0 to 79, or a mod's from 160)"},
      {"qv.magic.select(8)", "spell 8 is not learned"},
      {"qv.magic.learned(9)", "spell 9 is not 0 to 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(run(c.call), std::string("main.lua:1: ") + c.error);
  }
  // A floor is set again so that the refusal comes from the coin and not from a missing floor.
  qv::ext::mod_game_state().last_floor = 1;
  EXPECT_EQ(run("qv.items.drop(39, 0, 0)"), "main.lua:1: item 39 is the gold coin, which has no amount");
}
