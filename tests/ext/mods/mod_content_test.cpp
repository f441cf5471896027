// tests/ext/mods/mod_content_test.cpp: items and floors that mods add through qv.content, the extra-item
// answers the game's item code gets, and the content save of a slot and its codec.
#include "port/ext/mods/mod_content.h"

#include <cstring>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_floors.h"
#include "port/ext/mods/content_save.h"
#include "port/platform/files/data_files.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_load.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/player/player.h"
#include "tests/support/mod_floor_builder.h"
#include "tests/support/mod_folder.h"

namespace {
// The saved state of a floor the player has been on, with nothing taken or moved.
QvMapSavedFloor visited_floor() {
  // Starts from zeroes, so the bytes not set below say nothing was taken or moved.
  QvMapSavedFloor record{};
  // The first byte marks the floor as visited. The tests below read it to tell a remembered floor
  // (1) from a cleared one (0).
  record.records[0] = 1;
  // The eight talker records are 7 bytes apart from byte 1, so this sets bytes 1, 8, 15 and so on
  // up to 50.
  for (int talker = 0; talker < 8; ++talker) record.records[1 + 7 * talker] = 255;
  // Slots 160 to 169 are bytes 218 to 227 of the record.
  for (int slot = 160; slot < 170; ++slot) record.records[58 + slot] = 255;  // no dropped gold
  return record;
}

// Runs Lua scripts as mods that see the qv.content table. The registry behind that table is
// global, so it is reset on both sides of a test, while the bench gives each test its own folder.
class ModContent : public testing::Test {
 protected:
  void SetUp() override {
    // The ids file lies in the bench's folder, so numbering starts afresh for each test yet can be
    // read again within one.
    qv::ext::mod_content_reset(bench.dir / ".content_ids");
    quenlor::ModTable table{"qv.content", "", qv::ext::mod_content_functions(), {}};
    bench.config.tables = {table};
  }
  void TearDown() override { qv::ext::mod_content_reset(); }

  // Gives the mod's error text, which is empty when the script ran through.
  std::string run(const std::string& id, const std::string& script) { return bench.run(id, script); }

  qvtest::ModBench bench;
};
}  // namespace

TEST_F(ModContent, ItemRowsAreCheckedAndTheirRefusalsNameTheField) {
  struct Case {
    const char* row;
    const char* error;
  };
  // Several rows sit just past a limit: a key of 41 characters, model_item 80, a price of -1.
  // Model item 12 is within 0 to 79 but refused because the disc has no item there, and 3.0 is
  // refused because Lua keeps it as a float.
  const Case cases[] = {
      {"{name = 'X'}", "qv.content: 'key' must be a string"},
      {"{key = '', name = 'X'}", "qv.content: 'key' must be a string"},
      {"{key = string.rep('k', 41), name = 'X'}", "qv.content: 'key' is longer than 40 characters"},
      {"{key = 'k', name = 'Sword'}", "qv.content: an item's name is capitals, digits, spaces and ' - . only: 'Sword'"},
      {"{key = 'k', name = 'X', japanese = ''}", "qv.content: 'japanese' must be a string"},
      {"{key = 'k', name = 'X', model_item = 12}", "qv.content: model_item 12 is not a disc item"},
      {"{key = 'k', name = 'X', model_item = 80}", "qv.content: 'model_item' 80 is out of range (0 to 79)"},
      {"{key = 'k', name = 'X', model_item = 3.0}", "qv.content: 'model_item' must be an integer"},
      {"{key = 'k', name = 'X', buy = -1}", "qv.content: 'buy' -1 is out of range (0 to 65535)"},
      {"{key = 'b/c', name = 'X'}", "qv.content: a key may not hold '/': 'b/c'"},
  };
  // Numbers the mods r1, r2 and so on, so no row meets a key its own mod registered earlier.
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(run("r" + std::to_string(++serial), std::string("qv.content.item(") + c.row + ")"),
              std::string("main.lua:1: ") + c.error);
  }
  // A refused buy comes after the item is registered.
  EXPECT_NE(qv::ext::mod_content_item(160), nullptr);
  // An id that is not a plain name is named as the fault, not the key.
  qvtest::write_mod(bench.mods_dir(), "spaced", "qv.content.item({key = 'k', name = 'X'})",
                    R"({"id": "my mod", "default_enabled": true})");
  testing::internal::CaptureStdout();
  // The id comes from the manifest here, so the mod is written by hand and found by a scan instead
  // of going through run.
  bench.host->scan();
  testing::internal::GetCapturedStdout();
  // Compares the first line of the error and leaves out whatever follows it. If there is no line
  // break, find returns npos and substr keeps the whole text.
  EXPECT_EQ(bench.info("my mod").error.substr(0, bench.info("my mod").error.find('\n')),
            "main.lua:1: qv.content: the mod's id 'my mod' is not a plain name, so what it adds cannot be numbered");
}

TEST_F(ModContent, ItemsKeepTheirIdsAndAnswerTheGamesItemCode) {
  // Registering 'blade' a second time updates the item in place and returns the same 160. The new
  // key 'cup' then gets the next number, 161.
  EXPECT_EQ(run("a", "local id = qv.content.item({key = 'blade', name = 'OLD BLADE'})\n"
                     "assert(qv.content.item({key = 'blade', name = \"DUSK'S EDGE-2.\", description = 'Cuts.',\n"
                     "  model_item = 3, buy = 500, sell = 250}) == id and id == 160)\n"
                     "assert(qv.content.item({key = 'cup', name = 'CUP', japanese = 'さかずき'}) == 161)\n"),
            "");
  // A key belongs to its mod: b's 'blade' is a different item from a's and gets 162.
  EXPECT_EQ(run("b", "assert(qv.content.item({key = 'blade', name = 'OTHER'}) == 162)"), "");
  EXPECT_EQ(qv::extra_item_name(160, qv::Language::English), "DUSK'S EDGE-2.");
  // This item has no Japanese name, so its ordinary name answers for both languages.
  EXPECT_EQ(qv::extra_item_name(160, qv::Language::Japanese), "DUSK'S EDGE-2.");
  EXPECT_EQ(qv::extra_item_name(161, qv::Language::Japanese), "さかずき");
  EXPECT_EQ(qv::ext::item_description(160), "Cuts.");
  EXPECT_EQ(qv::extra_item_model(160), 3);
  EXPECT_EQ(item_buy_prices[160][0], 500);
  EXPECT_EQ(item_sell_prices[160][1], 250);
  std::uint8_t counts[255] = {};
  // Item 200 is in stock, but no mod holds it, so the list below leaves it out.
  counts[160] = counts[161] = counts[200] = 1;
  EXPECT_EQ(qv::extra_items_stocked(counts), (std::vector<std::uint8_t>{160, 161}));

  // An id of the range that no mod holds now.
  EXPECT_TRUE(qv::extra_item_is(200));
  // With no owner to ask, the model falls back to item 41 and the name to empty text, so a save
  // holding such an id still gets answers.
  EXPECT_EQ(qv::extra_item_model(200), 41);
  EXPECT_EQ(qv::extra_item_name(200, qv::Language::English), "");
  EXPECT_EQ(qv::extra_item_use(200), qv::EXTRA_ITEM_STAY_IN_LIST);  // no mod took it
  EXPECT_EQ(qv::item_menu_press(2), 1);
  EXPECT_EQ(qv::extra_item_use(79), qv::EXTRA_ITEM_STAY_IN_LIST);  // the stone opens no menu

  // A mod that goes takes its items; the numbers stay with their keys for a reload.
  qv::ext::mod_content_forget("a");
  // Forgetting a removes 160 but leaves b's 162 alone.
  EXPECT_EQ(qv::ext::mod_content_item(160), nullptr);
  EXPECT_NE(qv::ext::mod_content_item(162), nullptr);
  // Reading the same ids file again stands for a restart. The registry is empty, but 160 to 162
  // stay reserved, so a new key gets 163 and not 160.
  qv::ext::mod_content_reset(bench.dir / ".content_ids");
  EXPECT_EQ(run("c", "assert(qv.content.item({key = 'x', name = 'X'}) == 163)\n"), "");
}

TEST(ItemText, DiscItemsHaveTheirEnglishNamesAndDescriptions) {
  // An id without an item gives empty text and no error, both inside the disc's range (12, 78) and
  // between it and the first mod id (80, 159). Item 0 shows that a named item may still have no
  // description.
  const struct {
    std::uint8_t item;
    const char* name;
    const char* description;
  } cases[] = {
      {0, "Short Sword", ""},
      {43, "Medicinal Herb", "Heals 25 HP."},
      {53, "Key of the Dead", "Opens doors and chests locked with this key."},
      {74, "Sorcerer's Key", "Opens doors and chests locked with this key."},
      {47, "Dragon King Grass Fruit",
       "Heals 300 HP, cures every ailment and restores all MP. Carried when you fall, it can bring "
       "you back."},
      {12, "", ""},  // no item on the disc
      {78, "", ""},
      {80, "", ""},  // past the disc's items
      {159, "", ""},
  };
  for (const auto& c : cases) {
    // A uint8_t would print as a character, so the id is widened to show as a number in the trace.
    SCOPED_TRACE(static_cast<int>(c.item));
    EXPECT_EQ(qv::ext::item_english_name(c.item), c.name);
    EXPECT_EQ(qv::ext::item_description(c.item), c.description);
  }
  EXPECT_EQ(qv::ext::item_description(3),
            "Sword magic: press Magic during a fully charged swing to fire light needles (needs 60 "
            "Strength and 60 Magic).");
}

TEST_F(ModContent, AModFloorIsHeldServedRefusedWhileThePlayerStandsOnItsChangeAndSavedWithItsFiles) {
  qvtest::make_mod_floor_world(bench.dir / "tree");
  // A mod floor is measured against the disc's floors, so the data root must be set before the
  // first script registers one.
  ASSERT_TRUE(qv::data_files_set_root((bench.dir / "tree").c_str()));
  qvtest::write_floor_files(bench.mods_dir() / "f" / "cave", qvtest::world_mod_floor());
  // Mod floors are numbered after the disc's five, so the first is 6. Later runs add spaces to
  // this script, which changes its text but not what it does.
  const std::string add = "assert(qv.content.floor({key = 'cave', folder = 'cave', entry_x = 15, entry_z = 3}) == 6)";
  EXPECT_EQ(run("f", add), "");
  EXPECT_TRUE(qv::ext::mod_content_floor_offered(6));
  // The entrance is packed with x in the low byte and z in the next: 15 + 3 * 256 = 783.
  EXPECT_EQ(qv::mod_floor_entry(6), 15 | (3 << 8));
  const qv::ReplacementBytes mixa = qv::ext::mod_content_floor_file("QV/BA/MIXA.DAT");
  ASSERT_TRUE(mixa);
  EXPECT_EQ(mixa->size(), qvtest::world_mod_floor().mixa.size());
  // Floor 6 is served under BA alone. BQ belongs to no held floor, B6 is not how the floor is
  // spelled, and MIX.TMD is not among a floor's files.
  EXPECT_FALSE(qv::ext::mod_content_floor_file("QV/BQ/MIXA.DAT"));
  EXPECT_FALSE(qv::ext::mod_content_floor_file("QV/B6/MIXA.DAT"));
  EXPECT_FALSE(qv::ext::mod_content_floor_file("QV/BA/MIX.TMD"));

  // This mod has no 'cave' folder at all, yet the error is about the missing entry_z, so the
  // entrance is checked before any file is read.
  EXPECT_EQ(run("g", "qv.content.floor({key = 'cave', folder = 'cave/', entry_x = 15})"),
            "main.lua:1: qv.content: a floor needs entry_x and entry_z, the cell a warp with none arrives at");
  EXPECT_EQ(run("h", "qv.content.floor({key = 'cave', folder = 'none', entry_x = 1, entry_z = 1})"),
            "main.lua:1: qv.content: none/MIX.TIM is missing, or larger than the disc's largest");

  // Changed files clear the floor's remembered state, and are refused while the player is on it.
  map_mod_floor_records[0].records[0] = 1;
  qvtest::FloorFileSet changed = qvtest::world_mod_floor();
  // The disc's image is valid but different, so the floor still passes the checks and counts as
  // changed.
  changed.tim = qvtest::world_disc_floor().tim;
  qvtest::write_floor_files(bench.mods_dir() / "f" / "cave", changed);
  player_state.progress_state.current_floor = static_cast<QvFloorId>(6);  // a mod floor
  EXPECT_EQ(run("f", add + " "), "main.lua:1: qv.content: floor 'cave' changed while the player is on it; leave it first");
  // The refusal comes before any clearing: the state that matches the files still in use is
  // untouched.
  EXPECT_EQ(map_mod_floor_records[0].records[0], 1);
  qv::ext::mod_content_forget("f");  // as the game does when the failed mod unloads
  // Held and offered are separate. The floor stays loadable for a player already standing on it,
  // but is no longer offered once its mod is gone.
  EXPECT_TRUE(qv::mod_floor_loadable(6));  // still held with its files
  EXPECT_TRUE(qv::ext::mod_content_floor_file("QV/BA/MIX.TIM"));
  EXPECT_FALSE(qv::ext::mod_content_floor_offered(6));
  player_state.progress_state.current_floor = QV_FLOOR_1;
  // With the player back on floor 1 the same change is accepted, and the state remembered for the
  // old files goes with it.
  EXPECT_EQ(run("f", add + "  "), "");
  EXPECT_EQ(map_mod_floor_records[0].records[0], 0);

  // A slot keeps the pack's mod items and the floor's state; the state of other files is dropped.
  std::filesystem::create_directories(bench.dir / "saves");
  ASSERT_TRUE(qv::save_storage_start((bench.dir / "saves").c_str()));
  std::memset(item_stock, 0, sizeof item_stock);
  // 150 is above the 99 a stack may hold, to show that it comes back as 99. Item 254 in the second
  // shop covers the last mod id and another bank.
  item_stock[QV_ITEM_STOCK_PLAYER][170] = 150;
  item_stock[QV_ITEM_STOCK_SECOND_SHOP][254] = 3;
  map_mod_floor_records[0] = visited_floor();
  qv::ext::mod_content_save_write(1);
  // Set after the save was written, so it is not in the file. Reading must clear it, or stock from
  // the running game would leak into the loaded slot.
  item_stock[QV_ITEM_STOCK_PLAYER][80] = 5;
  // Wiped so that the 1 found after the read can come from the file alone.
  std::memset(map_mod_floor_records, 0, sizeof map_mod_floor_records);
  qv::ext::mod_content_save_read(1);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][170], 99);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_SECOND_SHOP][254], 3);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][80], 0);
  EXPECT_EQ(map_mod_floor_records[0].records[0], 1);
  // The slot was saved with the changed files. Putting the first files back makes the saved
  // fingerprint differ from the floor's, so its state is dropped while the item stock, which does
  // not depend on the files, still loads.
  qvtest::write_floor_files(bench.mods_dir() / "f" / "cave", qvtest::world_mod_floor());
  EXPECT_EQ(run("f", add + "   "), "");  // the first files again
  qv::ext::mod_content_save_read(1);
  EXPECT_EQ(map_mod_floor_records[0].records[0], 0);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][170], 99);
  // Slot 2 was never written, and reading it still empties the mod stock, so nothing of slot 1
  // stays behind.
  qv::ext::mod_content_save_read(2);  // no side file: nothing of the mods
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][170], 0);
  qv::save_storage_shutdown();
  // The stock and floor records are globals shared with other tests, so they are left zeroed.
  std::memset(item_stock, 0, sizeof item_stock);
  std::memset(map_mod_floor_records, 0, sizeof map_mod_floor_records);
}

TEST(ContentSave, TheCodecRefusesEveryBrokenFileWhole) {
  qv::ext::ContentSave save;
  // A row is bank, item and count. These reach the limits of the format: items 160 and 254, and a
  // count of 99.
  save.stock = {{0, 160, 5}, {1, 160, 99}, {2, 254, 1}};
  qv::ext::ContentFloorRow floor{};
  floor.floor = 21;
  floor.fingerprint = 0x12345678;
  floor.record.records[0] = 7;
  save.floors = {floor};
  const std::vector<std::uint8_t> bytes = qv::ext::content_save_encode(save);
  // 7 bytes are the four of the magic, a two-byte row count and a one-byte floor count. Three
  // stock rows of 3 bytes make the 9, and one floor row is 1695.
  ASSERT_EQ(bytes.size(), 7u + 9 + 1695);
  const auto back = qv::ext::content_save_decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->stock.size(), 3u);
  EXPECT_EQ(back->stock[1].count, 99);
  ASSERT_EQ(back->floors.size(), 1u);
  EXPECT_EQ(back->floors[0].fingerprint, 0x12345678u);
  EXPECT_EQ(back->floors[0].record.records[0], 7);
  const std::vector<std::uint8_t> empty = qv::ext::content_save_encode({});
  EXPECT_EQ(empty, (std::vector<std::uint8_t>{'Q', 'V', 'C', '1', 0, 0, 0}));
  EXPECT_TRUE(qv::ext::content_save_decode(empty));

  using Bytes = std::vector<std::uint8_t>;
  // Builds a file by hand, so rows can hold values that are not valid. One row {3, 160, 1} becomes
  // the magic, then 1, 0, 3, 160, 1 and a floor count of 0. The row count fills just its low byte,
  // enough for up to 255 rows.
  auto with_stock = [](Bytes rows) {
    Bytes out{'Q', 'V', 'C', '1', static_cast<std::uint8_t>(rows.size() / 3), 0};
    out.insert(out.end(), rows.begin(), rows.end());
    out.push_back(0);
    return out;
  };
  // One byte less and one byte more than a valid file: the decoder must need the exact length.
  Bytes cut = bytes;
  cut.pop_back();
  Bytes extra = bytes;
  extra.push_back(0);
  // The encoder writes the same floor twice without complaint, so the decoder has to catch it.
  Bytes twice = qv::ext::content_save_encode({{}, {floor, floor}});
  qv::ext::ContentFloorRow five = floor;
  // Floor 5 is one of the disc's, just below the first mod floor.
  five.floor = 5;
  // Each file breaks one rule: a header cut at each count, the wrong magic, a value one past its
  // range, a duplicate or a wrong length. Two rows need six bytes, so five must be refused before
  // the second row's count is read.
  const std::pair<const char*, Bytes> broken[] = {
      {"the magic only", {'Q', 'V', 'C', '1'}},
      {"one byte after the magic", {'Q', 'V', 'C', '1', 0}},
      {"no floor count", {'Q', 'V', 'C', '1', 0, 0}},
      {"another magic", {'Q', 'V', 'C', '2', 0, 0, 0}},
      {"two rows in five bytes", {'Q', 'V', 'C', '1', 2, 0, 0, 160, 1, 0, 160}},
      {"bank 3", with_stock({3, 160, 1})},
      {"item 159", with_stock({0, 159, 1})},
      {"item 255", with_stock({0, 255, 1})},
      {"count 0", with_stock({0, 160, 0})},
      {"count 100", with_stock({0, 160, 100})},
      {"a bank's item twice", with_stock({1, 170, 1, 1, 170, 2})},
      {"floor 5", qv::ext::content_save_encode({{}, {five}})},
      {"a floor twice", twice},
      {"a floor row cut short", cut},
      {"a byte after the last row", extra},
  };
  for (const auto& [name, file] : broken) {
    SCOPED_TRACE(name);
    // A broken file gives no value at all, not the rows that were read before the fault.
    EXPECT_FALSE(qv::ext::content_save_decode(file));
  }
  // What may not repeat is the pair of bank and item. The same item in banks 1 and 2 is fine.
  EXPECT_TRUE(qv::ext::content_save_decode(with_stock({1, 170, 1, 2, 170, 2})));  // one item in two banks
}
