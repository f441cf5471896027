// tests/port/agent/agent_world_test.cpp: the agent's world commands: their argument checks, the views of
// creatures and effects, and the actions carried out at the next update.
#include "port/platform/agent/agent_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/platform/agent/agent.h"
#include "port/platform/fuzz/fuzz_world.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/session/game.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
std::vector<std::string> words(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

// The handlers work on global game state that outlives a test, so SetUp puts back each part the
// tests read or change.
class AgentWorld : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    qv::agent_world_reset();
    std::memset(item_stock, 0, sizeof item_stock);
    // Free slots carry a marker value, so the pools are reset slot by slot instead of being zeroed
    // like the item stock.
    for (QvMapObject& object : map_object_state.objects) object.object_id = QV_MAP_OBJECT_FREE;
    for (QvEffectRecord& record : effect_state.records) record.type = QV_EFFECT_SLOT_FREE;
    // do_effects lists these shown records along with the game's own, so a slot left in use by an
    // earlier test would add an entry to its reply.
    for (QvEffectRecord& record : effect_shown_records) record.type = QV_EFFECT_SLOT_FREE;
    for (auto& set : effect_player_shown_records)
      for (QvEffectRecord& record : set) record.type = QV_EFFECT_SLOT_FREE;
    player_state.gold = 500;
  }
};

TEST_F(AgentWorld, RefusedArgumentsGiveTheirTexts) {
  using Handler = std::string (*)(qv::AgentArgs);
  struct Case {
    Handler handler;
    std::vector<std::string> args;
    const char* error;
  };
  // A wrong number of words gives the usage text, while a value out of range gives the range text
  // where the command has a separate one. Numbers must be whole words: "1x" and "2x" are refused,
  // not read as 1 and 2. Floor 6 and items 80 and 159 are refused here because no mod provides
  // them.
  const Case cases[] = {
      {qv::do_move, words({"5"}), "move <cell_x> <cell_z>"},
      {qv::do_move, words({"100", "0"}), "cells are 0..99"},
      {qv::do_move, words({"1x", "0"}), "cells are 0..99"},
      {qv::do_warp, words({"0"}), "warp <floor 1..5, or a mod's floor from 6>"},
      {qv::do_warp, words({"6"}), "warp <floor 1..5, or a mod's floor from 6>"},
      {qv::do_warp, words({"2x"}), "warp <floor 1..5, or a mod's floor from 6>"},
      {qv::do_cast, words({"fire"}), "cast [lightning]"},
      {qv::do_hit, words({"128"}), "hit <slot 0..127> [aim]"},
      {qv::do_hit, words({"5", "punch"}), "hit <slot 0..127> [aim]"},
      {qv::do_give, words({"80", "1"}), "items are 0..79 or a mod's, or 255 for gold; counts -100000..100000"},
      {qv::do_give, words({"159", "1"}), "items are 0..79 or a mod's, or 255 for gold; counts -100000..100000"},
      {qv::do_give, words({"3", "100001"}), "items are 0..79 or a mod's, or 255 for gold; counts -100000..100000"},
      {qv::do_give, words({"3"}), "give <item> <count>"},
      {qv::do_hurt, words({"10000"}), "hurt <hp 1..9999>"},
      {qv::do_hurt, words({}), "hurt <hp>"},
      {qv::do_object, words({"190"}), "object <slot 0..189> [take]"},
      {qv::do_object, words({"-1"}), "object <slot 0..189> [take]"},
      {qv::do_object, words({"12", "grab"}), "object <slot 0..189> [take]"},
      {qv::do_object, words({}), "object <slot 0..189> [take]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.handler(c.args), std::string(R"({"ok":false,"error":")") + c.error + "\"}")
        << c.args.size();
  }
  // Nothing refused was queued.
  qv::agent_between_updates();
  EXPECT_EQ(player_state.gold, 500u);
}

TEST_F(AgentWorld, GiftsAreHeldToTheirRangesAndOnlyTheLastOneActs) {
  // Gold is unsigned, so 500 - 100000 must stop at 0 instead of wrapping round to a huge sum.
  EXPECT_EQ(qv::do_give(words({"255", "-100000"})), R"({"ok":true,"cmd":"give"})");
  qv::agent_between_updates();
  EXPECT_EQ(player_state.gold, 0u);
  // This is 15 below the largest 32-bit value, so adding 100000 would wrap to a small sum if it
  // were not held at the top.
  player_state.gold = 0xFFFFFFF0u;
  qv::do_give(words({"255", "100000"}));
  qv::agent_between_updates();
  EXPECT_EQ(player_state.gold, 0xFFFFFFFFu);

  // A stock is held at 99: 10 + 150 would be 160. The next gift then counts from the held value,
  // 99 - 20 = 79.
  item_stock[QV_ITEM_STOCK_PLAYER][3] = 10;
  qv::do_give(words({"3", "150"}));
  qv::agent_between_updates();
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][3], 99);
  qv::do_give(words({"3", "-20"}));
  qv::agent_between_updates();
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][3], 79);

  // Two gifts before one update: the second replaces the first, so item 1 stays at 0. Item 254 is
  // accepted although it lies outside 0..79.
  qv::do_give(words({"1", "5"}));
  EXPECT_EQ(qv::do_give(words({"254", "7"})), R"({"ok":true,"cmd":"give"})");
  qv::agent_between_updates();
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][1], 0);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][254], 7);
}

TEST_F(AgentWorld, HitStrikesOnlyALiveActor) {
  // Gives the player some attack strength, so that a hit on a live actor takes health.
  player_state.physical_power = 50;
  player_state.cutting_attack = 20;
  for (const std::uint8_t state : {std::uint8_t{QV_ACTOR_SLOT_FREE}, std::uint8_t{QV_ACTOR_SLOT_PERSISTENT}}) {
    SCOPED_TRACE(static_cast<int>(state));
    QvActor& actor = actor_state.actors[5];
    actor.slot_state = static_cast<QvActorSlotState>(state);
    actor.health = 1000;
    // The reply is ok for the free slot too: the command only checks its words, and whether the
    // actor is live is decided at the update.
    EXPECT_EQ(qv::do_hit(words({"5"})), R"({"ok":true,"cmd":"hit"})");
    qv::agent_between_updates();
    const bool live = state != QV_ACTOR_SLOT_FREE;
    EXPECT_EQ(actor.health < 1000, live);
  }
}

TEST_F(AgentWorld, ObjectRepliesTheIdAndTakeEmptiesTheSlotAtTheNextUpdate) {
  map_object_state.objects[12].object_id = static_cast<QvObjectId>(40);
  EXPECT_EQ(qv::do_object(words({"12"})), R"({"ok":true,"cmd":"object","id":40})");
  // Without "take" nothing is queued, so the update leaves the object in place.
  qv::agent_between_updates();
  EXPECT_EQ(map_object_state.objects[12].object_id, 40);
  EXPECT_EQ(qv::do_object(words({"12", "take"})), R"({"ok":true,"cmd":"object","id":40})");
  // The reply already carries the id, but the slot is emptied only by the update that follows.
  EXPECT_EQ(map_object_state.objects[12].object_id, 40);
  qv::agent_between_updates();
  EXPECT_EQ(map_object_state.objects[12].object_id, 255);
}

TEST_F(AgentWorld, MoveOpenCellAndAim) {
  // 99 is the last valid cell. This move is never carried out, because the next one replaces it
  // before the update.
  EXPECT_EQ(qv::do_move(words({"99", "99"})), R"({"ok":true,"cmd":"move"})");
  qv::do_move(words({"7", "9"}));
  qv::agent_between_updates();
  // Positions follow cell * 2000 + 1000, the middle of a cell 2000 wide: 7 gives 15000 and 9 gives
  // 19000.
  EXPECT_EQ(player_state.camera_position.vx, 15000);
  EXPECT_EQ(player_state.camera_position.vz, 19000);
  EXPECT_EQ(player_state.motion_state.map_cell.x, 7);
  EXPECT_EQ(player_state.motion_state.map_cell.z, 9);
  // The function behind the command refuses a cell outside the grid as well, so callers that skip
  // do_move's check are also held to it.
  EXPECT_FALSE(qv::player_move_to_cell(100, 0));

  // The first cell with open floor on all four sides, scanning rows from z 1.
  std::memset(map_collision_grid.bytes(), QV_MAP_CELL_BLOCKED, sizeof map_collision_grid);
  // The grid is stored row by row, with x running fastest.
  auto open = [](int x, int z) {
    map_collision_grid[x + z * QV_MAP_GRID_SIZE] = static_cast<QvMapCellKind>(1);
  };
  // Opens x 2 to 6 in row 4 and the cell at (4, 3). Cell (4, 4) then lacks only its neighbour at z
  // 5, so the search finds nothing until that one is opened.
  for (int x = 2; x <= 6; ++x) open(x, 4);
  open(4, 3);
  EXPECT_FALSE(qv::first_open_cell().has_value());
  open(4, 5);
  EXPECT_EQ(qv::first_open_cell(), (std::pair{4, 4}));

  EXPECT_EQ(qv::do_hit(words({"5", "aim"})), R"({"ok":true,"cmd":"hit"})");
  // Aiming takes effect within the command itself; no update runs before this check.
  EXPECT_EQ(actor_state.player_magic_target, &actor_state.actors[5]);
}

TEST_F(AgentWorld, ViewsListAwakeActorsAndEffectsInUseBySlotAndSource) {
  // Extra words are ignored rather than refused, and an empty pool gives an empty list.
  EXPECT_EQ(qv::do_actors(words({"extra"})), R"({"ok":true,"cmd":"actors","actors":[]})");
  QvActor& awake = actor_state.actors[3];
  awake.slot_state = QV_ACTOR_SLOT_PERSISTENT;
  awake.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  awake.definition_id = 2;
  awake.health = 40;
  awake.position = {1000, -200, 3000, 0};
  actor_target_players[3] = 0;
  // This slot is taken but its lifecycle is not active, so the actor must be missing from the
  // reply.
  QvActor& dormant = actor_state.actors[4];
  dormant.slot_state = QV_ACTOR_SLOT_PERSISTENT;
  dormant.lifecycle = static_cast<QvActorLifecycle>(0);
  EXPECT_EQ(qv::do_actors({}),
            R"({"ok":true,"cmd":"actors","actors":[{"slot":3,"definition":2,"action":)" +
                std::to_string(awake.action) +
                R"(,"hp":40,"pos":[1000,-200,3000],"target":0}]})");

  // QV_EFFECT_TYPE_NONE still counts as in use; only QV_EFFECT_SLOT_FREE keeps a record out of the
  // list.
  effect_state.records[2].type = QV_EFFECT_TYPE_NONE;
  effect_state.records[2].kind = static_cast<QvEffectKind>(5);
  effect_sources[2] = QvEffectSource::Player;
  effect_shown_records[2].type = QV_EFFECT_TYPE_NONE;
  effect_shown_records[2].kind = static_cast<QvEffectKind>(6);
  // This record is set last and sits in the second player's set, yet it comes first in the reply
  // because entries are ordered by slot. Both records in slot 2 are listed, the game's own before
  // the shown one, and "from" tells them apart.
  effect_player_shown_records[1][0].type = QV_EFFECT_TYPE_NONE;
  effect_player_shown_records[1][0].kind = static_cast<QvEffectKind>(4);
  EXPECT_EQ(qv::do_effects({}),
            R"({"ok":true,"cmd":"effects","effects":[{"slot":0,"kind":4,"from":"another player"},)"
            R"({"slot":2,"kind":5,"from":"player"},{"slot":2,"kind":6,"from":"owner"}]})");
}
}  // namespace
