// tests/game/saves/save_system_test.cpp: menu slots, the catalog, quick and set-aside saves through the
// card files.
#include "src/game/saves/save_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "port/platform/host/automap.h"
#include "port/platform/saves/save_file.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "tests/support/language_folders.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tim_builder.h"

namespace {
namespace fs = std::filesystem;
using testing::HasSubstr;

// The card-layout bytes of a game: every field a save carries, pointers and gaps aside.
std::vector<std::uint8_t> record_bytes(SavedGameState state) {
  // The state is taken by value because save_state_fields also fills a state when reading and so
  // needs one it may change. Comparing encoded bytes keeps the live pointers and structure padding
  // out of the result.
  std::vector<std::uint8_t> bytes(QV_SAVE_CARD_RECORD_BYTES);
  SaveCodec codec =
      save_codec_make(bytes.data(), 0, bytes.size(), QV_SAVE_DIRECTION_WRITE, QV_SAVE_LAYOUT_CARD);
  save_state_fields(codec, state);
  return bytes;
}

std::vector<std::uint8_t> running_game_bytes() {
  SavedGameState state;
  save_state_from_game(state);
  return record_bytes(state);
}

// A valid game with its own experience, stock, gold, learned magic and equipment.
SavedGameState game(std::int32_t experience) {
  // Values are derived from the experience so that two games differ in many places and a load that
  // misses a field is noticed. For game(300), gold is 1300, the first stock count is 300 % 7 = 6,
  // magic 3 is learned beside magic 0, and the last byte of floor 2's record is 300 >> 2 = 75.
  SavedGameState state = qvtest::valid_saved_game(experience);
  state.player.gold = 1000 + experience;
  state.player.equipped_weapon_id = static_cast<QvObjectId>(3);
  state.player.equipped_body_armor_id = static_cast<QvObjectId>(20);
  state.player.selected_magic_id = static_cast<QvEffectKind>(4);
  state.player.camera_position = {30000, -1500, 42000, 0};
  state.player.motion_state.map_cell = {21, 15};
  for (int bank = 0; bank < QV_ITEM_STOCK_BANKS; ++bank) {
    for (int item = 0; item < QV_SAVE_STOCK_CARRIED; ++item) {
      state.stock[bank][item] = static_cast<std::uint8_t>((item + bank + experience) % 7);
    }
  }
  state.learned_magic[0] = state.learned_magic[experience % 9] = 1;
  state.world.floor1.revival_enabled = QV_MAP_SCRIPT_SET;
  // The cast keeps the low byte, so 300 is stored as 44; the flag still has to come back with that
  // value.
  state.world.floor5.character_arrived =
      static_cast<QvMapScriptFlag>(static_cast<std::uint8_t>(experience));
  state.world.floors[1] = qvtest::visited_floor_record();
  state.world.floors[1].records[1689] = static_cast<std::uint8_t>(experience >> 2);
  return state;
}

// Saves and loads run through card files in a temporary folder, with the running game in globals.
// A typical test makes a game current, saves it, makes another current, loads, and compares
// encoded bytes. The outcome is seen in the return value, the printed line and the menu picture.
// Loads of menu slots also depend on the directory remembered from the last catalog read or save.
class SaveSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
    // The remembered catalog outlives a test, so it is cleared here; a leftover one could make a
    // load look as if the card had changed.
    save_catalog_read = false;
    std::memset(save_catalog_directory, 0, sizeof save_catalog_directory);
    menu_runtime_reset_module_state();
    game_graphics_runtime.display_state.asset_load_capacity = QV_ASSET_LOAD_CAPACITY;
    const std::vector<std::uint8_t> tim = qvtest::tim_file(2, std::nullopt, qvtest::tim_block(640, 0, 4, 2, 0x7FFF));
    // The pictures the tests expect: M102 for a full disk, M103 for a card changed since the
    // catalog, M107 for another failed save, M111 for an empty slot and M112 for a failed load.
    for (const char* name : {"M102.", "M103.", "M107.", "M111.", "M112."}) {
      qvtest::write_file(dir / "data" / "QV" / "TIM" / name, std::string(tim.begin(), tim.end()));
    }
    qvtest::use_language_folder(qv::game_language(), dir / "data");
    std::memset(item_stock, 0, sizeof item_stock);
    std::memset(&effect_state.magic, 0, sizeof effect_state.magic);
    play(game(1));
  }
  void TearDown() override {
    qvtest::forget_language_folders();
    menu_runtime_reset_module_state();
    // The injected write error is a global. Left set, it would make saves fail in the tests that
    // follow.
    qv::save_file_write_fault = 0;
    qv::save_storage_shutdown();
  }
  // The menu picture shown last ("TIM/M112." and the like); empty when none.
  static std::string picture() { return menu_image ? menu_image->path.substr(3) : std::string(); }
  // Makes `state` the running game.
  static void play(const SavedGameState& state) {
    // Starts from a default player, so a field that the apply does not set cannot keep a value
    // from the previous game.
    player_state = QvPlayerState{};
    save_state_apply(state);
  }
  void write_card(qv::SaveCard card, const std::vector<std::uint8_t>& image) {
    ASSERT_EQ(qv::save_card_write(card, image.data()), qv::SAVE_DONE);
  }
  std::string card_file(qv::SaveCard card) const {
    return qvtest::read_file(dir / qv::save_card_name(card));
  }
  static std::vector<int> directory(const std::string& card) {
    return {card[512], card[513], card[514], card[515]};
  }
  // Called for its side effect: it records the card's directory, which the next menu load compares
  // with the file.
  static void read_catalog() {
    QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
    save_system_read_catalog(summaries);
  }
  qvtest::TempDir dir;
};

TEST_F(SaveSystem, CatalogOfAMissingShortAndGoodCard) {
  QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
  // Filled with 0xAA so that an entry the catalog fails to write cannot pass for an empty one.
  std::memset(summaries, 0xAA, sizeof summaries);
  EXPECT_TRUE(save_system_read_catalog(summaries));
  for (const QvSaveSlotSummary& entry : summaries) EXPECT_EQ(entry.status, QV_SAVE_SLOT_EMPTY);
  // A missing card is not an error, but there was nothing to remember, so the flag stays false.
  EXPECT_FALSE(save_catalog_read);

  // One byte short is enough to make the whole card unreadable, so the three slots say so instead
  // of looking empty and free to use.
  qvtest::write_file(dir / "BISQXT-09412QV", std::string(QV_CARD_BYTES - 1, '\0'));
  testing::internal::CaptureStderr();
  save_system_read_catalog(summaries);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The save file cannot be read (2)\n");
  for (const QvSaveSlotSummary& entry : summaries) EXPECT_EQ(entry.status, QV_SAVE_SLOT_UNREADABLE);

  const std::vector<std::uint8_t> image = qvtest::card_image({{2, qvtest::valid_saved_game(42)}});
  write_card(qv::SaveCard::Main, image);
  save_system_read_catalog(summaries);
  EXPECT_EQ(summaries[1].status, QV_SAVE_SLOT_PRESENT);
  EXPECT_EQ(summaries[1].experience, 42u);
  EXPECT_TRUE(save_catalog_read);
  // The remembered bytes must equal the card's own from 512 on, as a load compares them later.
  EXPECT_EQ(std::memcmp(save_catalog_directory, image.data() + 512, QV_CARD_CATALOG_BYTES), 0);
}

TEST_F(SaveSystem, MenuSlotsRoundTripThroughTheCardFile) {
  testing::internal::CaptureStderr();  // no icon pictures in the data files
  std::vector<std::vector<std::uint8_t>> saved;
  for (int slot = 1; slot <= 3; ++slot) {
    play(game(100 * slot));
    // The bytes are taken before the save, so they are what the player had and do not depend on
    // the code that writes the card.
    saved.push_back(running_game_bytes());
    ASSERT_EQ(save_system_write_slot(slot), 1);
  }
  play(game(400));
  ASSERT_EQ(save_system_write_slot(1), 1);  // supersedes record 0
  saved[0] = running_game_bytes();
  testing::internal::GetCapturedStderr();

  const std::string card = card_file(qv::SaveCard::Main);
  ASSERT_EQ(card.size(), static_cast<std::size_t>(QV_CARD_BYTES));
  EXPECT_EQ(card.substr(0, 2), "SC");
  // Three saves fill records 0 to 2. The second save of slot 1 goes to record 3 and turns record 0
  // into 4, as with stores made directly on an image.
  EXPECT_EQ(directory(card), (std::vector<int>{4, 2, 3, 1}));
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV.bak"));
  EXPECT_TRUE(fs::exists(dir / "slot2.qvs.map"));

  QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
  save_system_read_catalog(summaries);
  EXPECT_EQ(summaries[0].experience, 400u);
  EXPECT_EQ(summaries[2].experience, 300u);
  // Read in an order that matches neither the slots nor the records, with game(7) made current in
  // between, so that no load can pass by leaving the earlier one in place.
  for (int slot : {2, 1, 3}) {
    SCOPED_TRACE(slot);
    play(game(7));
    EXPECT_EQ(save_system_read_slot(slot), 1);
    EXPECT_EQ(running_game_bytes(), saved[slot - 1]);
    // The records hold no usable pointers for this process, so a load has to find them again from
    // the ids.
    EXPECT_EQ(player_state.equipped_weapon_record, equipment_weapon_record(3));
    EXPECT_EQ(player_state.equipped_body_armor_record, equipment_armor_record(20));
    EXPECT_EQ(player_state.selected_magic_record, &effect_state.magic.entries[4]);
    EXPECT_EQ(player_state.equipped_head_armor_record, nullptr);
  }
  // The stock a card record does not carry is zero after a load.
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_SECOND_SHOP][QV_SAVE_STOCK_CARRIED], 0);
  EXPECT_EQ(picture(), "");
}

TEST_F(SaveSystem, FailedLoadsAndSavesLeaveTheGameAndShowTheirPicture) {
  write_card(qv::SaveCard::Main, qvtest::card_image({{1, game(100)}}));
  // Without a catalog read first, the load would have no directory to match the card against.
  read_catalog();
  const std::vector<std::uint8_t> before = running_game_bytes();
  struct Case {
    const char* what;
    int slot;
    // 1 is success and 0 a failure; a save that finds the disk full returns 3. The numbers in the
    // printed lines are a separate set: 1 for nothing saved, 2 for unreadable or refused data, 3
    // for a write error and 4 for a full disk.
    int result;
    const char* line;
    const char* picture;
  };
  const Case loads[] = {
      {"slot 0", 0, 0, "Read save failed (2)\n", "TIM/M112."},
      {"slot 4", 4, 0, "Read save failed (2)\n", "TIM/M112."},
      {"empty slot", 2, 0, "Read save failed (1)\n", "TIM/M111."},
  };
  for (const Case& c : loads) {
    SCOPED_TRACE(c.what);
    // Clears the picture of the case before, so that one which shows nothing cannot pass on the
    // earlier picture.
    menu_runtime_reset_module_state();
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_system_read_slot(c.slot), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(picture(), c.picture);
    EXPECT_EQ(running_game_bytes(), before);
  }

  // A record that fails the checks, and a card of the wrong size.
  SavedGameState broken = game(100);
  // The card is well formed and slot 1 is found, so the refusal has to come from the validity
  // checks on the record, before the running game is touched.
  broken.player.vitals.maximum_hp = 0;
  write_card(qv::SaveCard::Main, qvtest::card_image({{1, broken}}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_system_read_slot(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read save failed (2)\n");
  EXPECT_EQ(picture(), "TIM/M112.");

  const std::string short_card(QV_CARD_BYTES - 1, '\x11');
  qvtest::write_file(dir / "BISQXT-09412QV", short_card);
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_system_read_slot(1), 0);
  // A save also refuses a card of the wrong size. It has to read the existing card to keep the
  // other slots, and starting a new one would lose whatever the player had.
  EXPECT_EQ(save_system_write_slot(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Read save failed (2)\nWrite save failed (2)\n");
  EXPECT_EQ(picture(), "TIM/M107.");
  EXPECT_EQ(card_file(qv::SaveCard::Main), short_card);  // never overwritten
  EXPECT_EQ(running_game_bytes(), before);

  // Saves: a slot outside 1 to 3, a running game that fails the checks, a full disk.
  fs::remove(dir / "BISQXT-09412QV");
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_system_write_slot(4), 0);
  EXPECT_EQ(picture(), "TIM/M107.");
  // The running game is checked before a file is written, and the line names the fault. The valid
  // weapon comes back right after, leaving the disk error as the only reason for the next failure.
  player_state.equipped_weapon_id = static_cast<QvObjectId>(16);
  EXPECT_EQ(save_system_write_slot(1), 0);
  player_state.equipped_weapon_id = static_cast<QvObjectId>(3);
  // Stands in for a full disk, which has its own result, line number and picture so the player can
  // tell it from a damaged file.
  qv::save_file_write_fault = ENOSPC;
  EXPECT_EQ(save_system_write_slot(1), 3);
  EXPECT_EQ(picture(), "TIM/M102.");
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_THAT(lines, HasSubstr("Write save failed (2)\nThe game cannot be saved: the weapon id 16 is "
                               "not a weapon\nWrite save failed (2)\n"));
  EXPECT_THAT(lines, HasSubstr("Write save failed (4)\n"));
  // None of the three failed saves may leave a card behind, since a partial one would be
  // unreadable to the next catalog.
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV"));
}

TEST_F(SaveSystem, ALoadChecksTheCardAgainstTheCatalog) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(save_system_write_slot(1), 1);
  testing::internal::GetCapturedStderr();
  // No catalog read comes between the save and this load. If the save did not update the
  // remembered directory, the load would see its own card as changed.
  EXPECT_EQ(save_system_read_slot(1), 1);  // the save refreshed the catalog

  // The file changed between the menu's catalog read and the load.
  read_catalog();
  // The catalog saw record 0 alone holding slot 1; the new card has two records for it. The load
  // stops without a line on stderr and shows M103, because the card is sound and only differs from
  // what the menu showed.
  write_card(qv::SaveCard::Main, qvtest::card_image({{1, game(100)}, {1, game(200)}}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_system_read_slot(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(picture(), "TIM/M103.");
}

// A title-screen load runs after the new session's module reset and reads no catalog of its own.
TEST_F(SaveSystem, TitleLoadAfterASaveInAnEarlierSession) {
  testing::internal::CaptureStderr();
  save_system_reset_module_state();  // the first session starts
  play(game(100));
  ASSERT_EQ(save_system_write_slot(1), 1);
  // The remembered directory now matches a card with slot 1 only. If it were kept from here, the
  // load at the end would be refused, because slot 2 is added later.
  read_catalog();                    // back on the title screen, which shows the slots
  save_system_reset_module_state();  // the second session starts
  play(game(200));
  ASSERT_EQ(save_system_write_slot(2), 1);
  read_catalog();
  save_system_reset_module_state();  // a third session, started by choosing a load
  testing::internal::GetCapturedStderr();
  play(game(7));
  // The reset just before must not make the load refuse: either the last catalog still counts or
  // none is required.
  EXPECT_EQ(save_system_read_slot(2), 1);
  EXPECT_EQ(player_state.experience, 200);
  EXPECT_EQ(picture(), "");
}

TEST_F(SaveSystem, QuickSavesAndLoads) {
  const std::vector<std::uint8_t> before = running_game_bytes();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(save_system_quick_read());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[quicksave] no quick save yet (press F2)\n");
  EXPECT_EQ(running_game_bytes(), before);

  testing::internal::CaptureStderr();
  std::vector<std::string> cards;
  // Quick saves swap between two records of their own card. The first gives 1, 0, 0, 0; the second
  // writes record 1 and turns record 0 into 4; the third reuses record 0 and turns record 1 into
  // 4. The previous quick save thus stays in the image until the save after next.
  for (int i = 1; i <= 3; ++i) {
    play(game(100 * i));
    ASSERT_TRUE(save_system_quick_write());
    cards.push_back(card_file(qv::SaveCard::Quick));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(directory(cards[1]), (std::vector<int>{4, 1, 0, 0}));
  EXPECT_EQ(directory(cards[2]), (std::vector<int>{1, 4, 0, 0}));
  // The quick card keeps the whole previous file as a backup, here the card after the second save.
  // The main card in the menu test has none.
  EXPECT_EQ(qvtest::read_file(dir / "BISQXT-09412QV.quick.bak"), cards[1]);
  EXPECT_TRUE(fs::exists(dir / "quicksave.qvs.map"));
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV"));

  // The running game is still game(300), the last one saved.
  const std::vector<std::uint8_t> saved = running_game_bytes();
  play(game(7));
  EXPECT_TRUE(save_system_quick_read());
  EXPECT_EQ(running_game_bytes(), saved);

  // Only a superseded record, a record that fails the checks, a card of the wrong size.
  SavedGameState broken = game(100);
  broken.player.camera_position.vx = 200000;
  std::vector<std::uint8_t> superseded = qvtest::card_image({{1, game(100)}});
  // A superseded record still holds a full game, but it must count as no save at all and not as a
  // damaged one.
  superseded[512] = QV_CARD_RECORD_SUPERSEDED;
  struct Case {
    std::vector<std::uint8_t> card;
    const char* line;
  };
  const Case cases[] = {
      {superseded, "[quicksave] no quick save yet (press F2)\n"},
      {qvtest::card_image({{1, broken}}), "[quicksave] load failed (2)\n"},
      {std::vector<std::uint8_t>(100, 1), "[quicksave] load failed (2)\n"},
  };
  play(game(7));
  const std::vector<std::uint8_t> unchanged = running_game_bytes();
  for (const Case& c : cases) {
    // Written as a plain file, not through save_card_write, because one of the cards is only 100
    // bytes long.
    qvtest::write_file(dir / "BISQXT-09412QV.quick", std::string(c.card.begin(), c.card.end()));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(save_system_quick_read());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(running_game_bytes(), unchanged);
  }

  testing::internal::CaptureStdout();
  // The 100-byte file of the last case is still there. It has to be removed before the next
  // attempt, or that would fail for the same reason and never reach the write error.
  EXPECT_FALSE(save_system_quick_write());  // the card on disk is not a card
  fs::remove(dir / "BISQXT-09412QV.quick");
  // EIO gives 3 where the full disk in the menu test gives 4.
  qv::save_file_write_fault = EIO;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save_system_quick_write());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[quicksave] save failed (2)\n[quicksave] save failed (3)\n");
}

TEST_F(SaveSystem, TheGameSetAsideComesBack) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(save_system_aside_read());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[coop] cannot put the game set aside back (1)\n");

  play(game(300));
  const std::vector<std::uint8_t> saved = running_game_bytes();
  testing::internal::CaptureStderr();
  // The game set aside has a card file of its own, so it touches neither the menu slots nor the
  // quick save.
  ASSERT_TRUE(save_system_aside_write());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(card_file(qv::SaveCard::Aside).size(), static_cast<std::size_t>(QV_CARD_BYTES));
  EXPECT_TRUE(fs::exists(dir / "slot5.qvs.map"));
  EXPECT_FALSE(fs::exists(dir / "BISQXT-09412QV.aside.bak"));
  play(game(8));
  EXPECT_TRUE(save_system_aside_read());
  // Comparing after game(8) was made current shows that the whole saved state came back, not just
  // the experience.
  EXPECT_EQ(running_game_bytes(), saved);

  // A running game that fails the checks is refused with 2, so a game that could not be loaded
  // back is not set aside.
  player_state.vitals.maximum_mp = 0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(save_system_aside_write());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[coop] cannot set this game aside (2)\n");
}
}  // namespace
