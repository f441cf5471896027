// tests/game/saves/save_coop_test.cpp: the co-op character and world encodings, checked and applied all
// or nothing.
#include "src/game/saves/save_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/player/player.h"
#include "tests/support/save_card_builder.h"

namespace {
// The whole running game a co-op apply may touch, as bytes.
std::vector<std::uint8_t> running_game() {
  SavedGameState state;
  save_state_from_game(state);
  // These two pointers are taken out of the comparison; the ids they belong to stay in it.
  state.player.selected_magic_record = nullptr;
  state.player.equipped_weapon_record = nullptr;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state);
  return {bytes, bytes + sizeof state};
}

// The character and world encodings are taken from the running game's globals and applied back to
// them, so a test sets the globals, encodes, changes the game and then looks at what an apply did.
// SetUp clears the stock, magic, world and player before applying a valid game, and can be called
// again within a test to get back to that start.
class SaveCoop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(item_stock, 0, sizeof item_stock);
    std::memset(&effect_state.magic, 0, sizeof effect_state.magic);
    std::memset(&map_runtime_state.world_state, 0, sizeof map_runtime_state.world_state);
    player_state = QvPlayerState{};
    save_state_apply(qvtest::valid_saved_game(100));
  }
};

TEST_F(SaveCoop, EncodingsHaveTheirSizesAndLayout) {
  player_state.experience = 0x01020304;
  player_state.motion_state.map_cell = {10, 20};
  effect_state.magic.entries[5].learned = QV_MAGIC_LEARNED;
  // The world carries 80 items of the first shop but 255 of the second, so items 79 and 254 are
  // the last that fit, and item 80 must be dropped.
  item_stock[QV_ITEM_STOCK_FIRST_SHOP][79] = 9;
  item_stock[QV_ITEM_STOCK_FIRST_SHOP][80] = 8;  // beyond what the world carries
  item_stock[QV_ITEM_STOCK_SECOND_SHOP][254] = 7;
  const std::vector<std::uint8_t> character = save_system_coop_character();
  const std::vector<std::uint8_t> world = save_system_coop_world();
  ASSERT_EQ(character.size(), static_cast<std::size_t>(QV_COOP_CHARACTER_BYTES));
  ASSERT_EQ(world.size(), static_cast<std::size_t>(QV_COOP_WORLD_BYTES));
  EXPECT_EQ(character[0], 0x04);
  EXPECT_EQ(character[158], 20);  // the compact layout keeps x before z
  EXPECT_EQ(character[159], 10);
  // Learned flags follow the 180 bytes of player fields, one byte for each magic.
  EXPECT_EQ(character[180 + 5], 1);
  EXPECT_EQ(world[8500 + 79], 9);
  // The second shop begins here, at 8500 + 80. Had the first shop's item 80 been written, its 8
  // would show up at this byte and push the second shop along. Item 254 is then at 8580 + 254 =
  // 8834.
  EXPECT_EQ(world[8580], 0);
  EXPECT_EQ(world[8834], 7);
}

TEST_F(SaveCoop, ApplyTakesCharacterWorldPackAndGold) {
  SavedGameState other = qvtest::valid_saved_game(777);
  other.player.equipped_weapon_id = static_cast<QvObjectId>(2);
  player_state = QvPlayerState{};
  save_state_apply(other);
  effect_state.magic.entries[3].learned = QV_MAGIC_LEARNED;
  item_stock[QV_ITEM_STOCK_FIRST_SHOP][5] = 4;
  item_stock[QV_ITEM_STOCK_SECOND_SHOP][200] = 6;
  map_runtime_state.world_state.floor3.revealed_piece_count = 3;
  map_runtime_state.world_state.floors[4] = qvtest::visited_floor_record();
  const std::vector<std::uint8_t> character = save_system_coop_character();
  const std::vector<std::uint8_t> world = save_system_coop_world();

  // Wipes out the game that was just encoded, so that what the checks find afterwards must have
  // come in through the apply.
  SetUp();
  item_stock[QV_ITEM_STOCK_FIRST_SHOP][100] = 33;  // carried by neither encoding
  // The pack is a separate argument and does not reach item 120, so that count has to survive the
  // apply while item 42 is replaced.
  item_stock[QV_ITEM_STOCK_PLAYER][120] = 22;
  std::uint8_t pack[QV_COOP_PACK_BYTES] = {};
  pack[42] = 3;
  EXPECT_TRUE(save_system_coop_character_valid(character));
  ASSERT_TRUE(save_system_coop_apply(character, world, pack, 5555));
  EXPECT_EQ(player_state.experience, 777);
  // The character's encoding has gold of its own, but the amount passed beside it wins.
  EXPECT_EQ(player_state.gold, 5555u);
  // The encoding holds only the weapon's id; the pointer into this game's weapon table has to be
  // set again by the apply, or it would stay on the old weapon.
  EXPECT_EQ(player_state.equipped_weapon_record, equipment_weapon_record(2));
  EXPECT_EQ(effect_state.magic.entries[3].learned, 1);
  EXPECT_EQ(map_runtime_state.world_state.floor3.revealed_piece_count, 3);
  EXPECT_EQ(map_runtime_state.world_state.floors[4].records[0], 1);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_FIRST_SHOP][5], 4);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_SECOND_SHOP][200], 6);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][42], 3);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_FIRST_SHOP][100], 33);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][120], 22);
}

TEST_F(SaveCoop, ACorruptEncodingChangesNothing) {
  const std::vector<std::uint8_t> character = save_system_coop_character();
  const std::vector<std::uint8_t> world = save_system_coop_world();
  std::vector<std::uint8_t> bad_weapon = character;
  bad_weapon[96] = 16;  // equipped_weapon_id
  std::vector<std::uint8_t> bad_magic = character;
  bad_magic[180] = 2;  // a learned flag
  std::vector<std::uint8_t> bad_floor = world;
  // Each floor has 10 bytes of script state before its record, so byte 10 of the world is the
  // first floor's visited byte.
  bad_floor[10] = 2;  // floor 1's record: neither unvisited nor visited
  struct Case {
    const char* what;
    std::vector<std::uint8_t> character, world;
  };
  // A bad half is paired with a good one. A valid character with a bad world is the telling case:
  // an apply that wrote the character before checking the world would leave a half-changed game.
  const Case cases[] = {
      {"character one byte short", {character.begin(), character.end() - 1}, world},
      {"character one byte over",
       [&] {
         auto c = character;
         c.push_back(0);
         return c;
       }(),
       world},
      {"weapon 16", bad_weapon, world},
      {"learned flag 2", bad_magic, world},
      {"world one byte short", character, {world.begin(), world.end() - 1}},
      {"world one byte over", character,
       [&] {
         auto w = world;
         w.push_back(0);
         return w;
       }()},
      {"invalid floor record", character, bad_floor},
      {"empty", {}, {}},
  };
  // The gold and pack in the running game differ from the 99 and the nines offered below, so even
  // a partial apply would show in the comparison.
  player_state.gold = 12;
  item_stock[QV_ITEM_STOCK_PLAYER][3] = 5;
  const std::vector<std::uint8_t> before = running_game();
  std::uint8_t pack[QV_COOP_PACK_BYTES];
  std::memset(pack, 9, sizeof pack);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(save_system_coop_apply(c.character, c.world, pack, 99));
    EXPECT_EQ(running_game(), before);
  }
  EXPECT_TRUE(save_system_coop_character_valid(character));
  // The character check alone must refuse the same characters that the apply refuses, so it can be
  // asked first without touching the game.
  for (const auto& c :
       {bad_weapon, bad_magic, std::vector<std::uint8_t>(character.begin(), character.end() - 1)}) {
    EXPECT_FALSE(save_system_coop_character_valid(c));
  }
}
}  // namespace
