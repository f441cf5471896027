// tests/game/menus/menu_panels_test.cpp: the root menu's panels in scripted sessions: status values, the drop
// list, spells cast from the menu, equipping, the stat comparison, the save slots, the save and load
// panels, the config panel and the map file names.
#include "src/game/menus/menu_panels.h"

#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/fuzz/fuzz_game.h"
#include "port/platform/languages/languages.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/menus/menu_list.h"
#include "src/game/menus/menu_prompts.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/saves/save_system.h"
#include "src/game/render/tim_upload.h"
#include "tests/support/menu_host.h"
#include "tests/support/mod_folder.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"

namespace {
class MenuPanels : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(item_stock, 0, sizeof item_stock);
    std::memset(&effect_state.magic, 0, sizeof effect_state.magic);
    player_state = QvPlayerState{};
    player_state.vitals = {100, 10, 40, 5};
    for (QvObjectId* id : worn()) *id = QV_OBJECT_NONE;
    player_state.selected_magic_id = static_cast<QvEffectKind>(255);
  }
  void TearDown() override { qv::classic_mode = false; }
  static void script(const char* input) { qvtest::MenuHost::script(input); }
  static std::uint8_t& carried(int item) { return item_stock[QV_ITEM_STOCK_PLAYER][item]; }
  static std::vector<QvObjectId*> worn() {
    QvPlayerState& p = player_state;
    return {&p.equipped_weapon_id,     &p.equipped_head_armor_id, &p.equipped_body_armor_id, &p.equipped_shield_id,
            &p.equipped_arm_armor_id, &p.equipped_leg_armor_id,  &p.equipped_accessory_id};
  }
  // Faces whose first corner has exactly this colour.
  static int faces_coloured(const std::vector<qv::DrawFace>& faces, float r, float g, float b) {
    int n = 0;
    for (const qv::DrawFace& face : faces) {
      const float* c = face.vertices[0].color;
      n += c[0] == r && c[1] == g && c[2] == b ? 1 : 0;
    }
    return n;
  }

  qvtest::MenuHost host;
};

TEST_F(MenuPanels, StatusValues) {
  struct Title {
    std::uint16_t magic, power, first_glyph;
  };
  for (const Title& c : {Title{45, 30, 0x104}, Title{39, 39, 0x100}, Title{60, 59, 0x114}, Title{70, 80, 0x120}}) {
    player_state.base_magic = c.magic;
    player_state.base_physical_power = c.power;
    EXPECT_EQ(menu_class_title_first_glyph(player_state), c.first_glyph) << c.magic << " " << c.power;
  }

  const std::uint16_t curse = menu_label(MenuLabel::CurseStatus).codes[0];
  const std::uint16_t slowed = menu_label(MenuLabel::SlowedStatus).codes[0];
  struct Marks {
    std::uint16_t flags;
    std::uint16_t places[5];
  };
  const Marks marks[] = {
      {0x0, {0xFF, 0xFF, 0xFF, 0xC5, 0xC6}},
      {0x5, {0xFF, 0xFF, 0xFF, curse, 0x88}},
      {0x10, {0xFF, 0xFF, 0xFF, 0xC5, 0xC6}},  // the fire ward is no mark
      {0xD, {0xFF, 0xFF, curse, 0x88, slowed}},
  };
  for (const Marks& c : marks) {
    player_state.status_effect_flags = static_cast<QvPlayerStatusFlags>(c.flags);
    const MenuGlyphRow row = menu_status_marks(player_state);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row.codes[i], c.places[i]) << "flags " << c.flags << " place " << i;
    EXPECT_EQ(row.codes[5], QV_MENU_GLYPH_END);
  }

  QvPlayerState& p = player_state;
  p.cutting_attack = p.striking_attack = p.piercing_attack = p.holy_attack = p.fire_attack = 10;
  p.cutting_defense = p.striking_defense = p.piercing_defense = p.poison_resistance = p.magic_defense =
      p.fire_defense = 10;
  EXPECT_EQ(menu_total_attack(p), 106);
  EXPECT_EQ(menu_total_defense(p), 74);
}

TEST_F(MenuPanels, TheDropListLeavesOutWhatIsWorn) {
  carried(3) = 1;   // one, worn: not listed
  carried(13) = 2;  // two, one worn: listed
  carried(43) = 4;
  carried(120) = 5;  // no item of the game or a mod
  player_state.equipped_weapon_id = static_cast<QvObjectId>(3);
  player_state.equipped_head_armor_id = static_cast<QvObjectId>(13);
  std::uint8_t items[255];
  ASSERT_EQ(menu_drop_entries(items), 2);
  EXPECT_EQ(items[0], 13);
  EXPECT_EQ(items[1], 43);

  // Drop the head piece: confirm the entry (read 1), "Drop" (read 3).
  script("1:confirm:1,3:confirm:1");
  menu_drop_item_panel();
  EXPECT_EQ(carried(13), 1);
  EXPECT_EQ(carried(43), 4);
  EXPECT_EQ(player_state.equipped_head_armor_id, 13);
  EXPECT_EQ(menu_item_model_allocation, 0);
}

TEST_F(MenuPanels, SpellsCastFromTheMenu) {
  struct Case {
    std::uint8_t spell;
    std::uint16_t mp, hp;
    std::uint16_t flags;
  };
  effect_state.magic.entries[QV_MAGIC_HEALING].mp_cost = 3;
  effect_state.magic.entries[QV_MAGIC_BLESS].mp_cost = 4;
  const Case cases[] = {
      {QV_MAGIC_HEALING, 2, 10, 0xF},  // too little MP: nothing happens
      {QV_MAGIC_HEALING, 7, 50, 0xF},
      {QV_MAGIC_DISPOISON, 10, 10, 0x3},
      {QV_MAGIC_RESIST_FIRE, 10, 10, 0x1F},
      {QV_MAGIC_BLESS, 6, 100, 0xC},  // 3 x 40 heals, clamped to the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.spell});
    player_state.vitals = {100, 10, 40, c.mp == 2 ? std::uint16_t{2} : std::uint16_t{10}};
    player_state.status_effect_flags = static_cast<QvPlayerStatusFlags>(0xF);
    player_state.magic = 40;
    menu_cast_spell(c.spell);
    EXPECT_EQ(player_state.vitals.current_mp, c.mp);
    EXPECT_EQ(player_state.vitals.current_hp, c.hp);
    EXPECT_EQ(player_state.status_effect_flags, c.flags);
  }
}

TEST_F(MenuPanels, TheMagicPanelChoosesOrLeaves) {
  // No menu spell learned: an empty list, and any button leaves it with false.
  script("1:up:1");
  EXPECT_FALSE(menu_magic_panel());

  // Healing learned, too little MP: "Use" still closes the root menu and spends nothing.
  effect_state.magic.entries[QV_MAGIC_HEALING].learned = QV_MAGIC_LEARNED;
  effect_state.magic.entries[QV_MAGIC_HEALING].mp_cost = 20;
  player_state.magic = 30;
  script("1:confirm:1,3:confirm:1");
  EXPECT_TRUE(menu_magic_panel());
  EXPECT_EQ(player_state.vitals.current_mp, 5);
  EXPECT_EQ(player_state.vitals.current_hp, 10);
}

// Every frame a list begins is presented, also on the pass that leaves it: the display buffer
// flips once per presented frame, so after each panel it stands where the frames shown put it.
TEST_F(MenuPanels, ListsPresentTheFrameOfThePassThatLeavesThem) {
  effect_state.magic.entries[QV_MAGIC_HEALING].learned = QV_MAGIC_LEARNED;
  effect_state.magic.entries[QV_MAGIC_DISPOISON].learned = QV_MAGIC_LEARNED;
  const std::filesystem::path artwork =
      host.folder(qv::Language::Japanese) / "QV" / "TIM" / "M002.";
  ASSERT_TRUE(std::filesystem::remove(artwork));  // Dispoison's picture
  struct Case {
    const char* name;
    std::uint8_t herbs;
    const char* input;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"empty drop list", 0, "1:up:1", [] { menu_drop_item_panel(); }},
      {"drop list left", 1, "1:back:1", [] { menu_drop_item_panel(); }},
      {"equipment list left", 0, "1:back:1", [] { menu_equip_select(QV_EQUIP_MENU_WEAPON); }},
      {"equipment list chosen", 0, "1:confirm:1,3:confirm:1",
       [] { menu_equip_select(QV_EQUIP_MENU_WEAPON); }},
      {"spell list left", 0, "1:back:1", [] { menu_spell_select(); }},
      {"picture that does not load", 0, "1:down:1", [] { EXPECT_FALSE(menu_magic_panel()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    carried(43) = c.herbs;
    script(c.input);
    game_graphics_runtime.display_state.buffer_index = QV_DISPLAY_BUFFER_FIRST;
    const std::size_t frames = host.frames().size();
    c.run();
    const std::size_t presented = host.frames().size() - frames;
    EXPECT_GT(presented, 0u);
    EXPECT_EQ(game_graphics_runtime.display_state.buffer_index,
              presented % 2 == 0 ? QV_DISPLAY_BUFFER_FIRST : QV_DISPLAY_BUFFER_SECOND);
  }
}

TEST_F(MenuPanels, ListsOfSpellsShowTheSpellsNames) {
  // The atlas texels of the first glyph drawn at a row's name.
  auto first_glyph_at = [&](const QvMenuList& list, int row) {
    for (const qv::DrawFace& face : host.faces_of([&] { menu_list_render(&list); })) {
      if (face.vertices[0].screen_x == 25 && face.vertices[0].screen_y == 41 + 12 * row) {
        return std::pair<float, float>{face.vertices[0].u, face.vertices[0].v};
      }
    }
    return std::pair<float, float>{-1, -1};
  };
  auto cell = [](std::uint16_t code) {
    return std::pair<float, float>{static_cast<float>((code & 15) * 14) / 256.0f,
                                   static_cast<float>((code >> 4 & 255) * 12 % 256) / 256.0f};
  };
  const QvMenuResources& resources = menu_resources();
  QvMenuList list{};
  menu_list_init(&list, QV_MENU_WINDOW_EQUIPMENT, 1);
  const QvEffectKind spells[2] = {QV_MAGIC_FIRE_BALL, QV_MAGIC_NONE};
  list.entries = std::span<const QvEffectKind>(spells);
  list.entry_count = 2;
  EXPECT_EQ(first_glyph_at(list, 0), cell(resources.magic[QV_MAGIC_FIRE_BALL].codes[0]));
  EXPECT_EQ(first_glyph_at(list, 1), cell(0x59));  // none
  const std::uint8_t items[1] = {QV_MAGIC_FIRE_BALL};
  list.entries = std::span<const std::uint8_t>(items);
  list.entry_count = 1;
  EXPECT_EQ(first_glyph_at(list, 0), cell(resources.items[QV_MAGIC_FIRE_BALL].codes[0]));
  EXPECT_NE(cell(resources.items[QV_MAGIC_FIRE_BALL].codes[0]), cell(resources.magic[QV_MAGIC_FIRE_BALL].codes[0]));
}

TEST_F(MenuPanels, EquippingFollowsTheFullPlateRules) {
  player_state.equipped_arm_armor_id = static_cast<QvObjectId>(32);
  player_state.equipped_leg_armor_id = static_cast<QvObjectId>(35);
  menu_equip_item(QV_EQUIP_MENU_BODY, QV_ITEM_FULL_PLATE);
  EXPECT_EQ(player_state.equipped_body_armor_id, QV_ITEM_FULL_PLATE);
  EXPECT_EQ(player_state.equipped_arm_armor_id, 255);
  EXPECT_EQ(player_state.equipped_leg_armor_id, 255);

  // With Full Plate worn the arm row opens nothing: confirm at read 9, back at 12 leaves the window
  // (an open list would wait for ever).
  carried(32) = 1;
  script("1:up:1,3:up:1,5:up:1,7:up:1,9:confirm:1,12:back:1");
  menu_equipment_root();
  EXPECT_EQ(player_state.equipped_arm_armor_id, 255);

  // The accessory row's list: the ring (read 8), "Equip" (read 10), then back out of the window.
  carried(QV_ITEM_LIGHT_RING) = 1;
  script("1:up:1,3:up:1,5:confirm:1,8:confirm:1,10:confirm:1,14:back:1");
  menu_equipment_root();
  EXPECT_EQ(player_state.equipped_accessory_id, QV_ITEM_LIGHT_RING);
  EXPECT_EQ(player_state.holy_attack, 5);
  EXPECT_EQ(menu_stats_compare, QV_EQUIP_MENU_NONE);

  // The list ends with the take-off entry, which writes 255.
  script("1:up:1,3:up:1,5:confirm:1,8:down:1,10:confirm:1,12:confirm:1,16:back:1");
  menu_equipment_root();
  EXPECT_EQ(player_state.equipped_accessory_id, 255);
  EXPECT_EQ(player_state.holy_attack, 0);
}

TEST_F(MenuPanels, TheStatComparison) {
  const float grey = 0.75f * 0.72f, green_r = 0.75f * 0.55f, green_g = 0.75f * 1.35f;
  weapon_records.entries[1].attack_components[0] = 10;
  weapon_records.entries[1].attack_components[2] = 5;
  std::int32_t y = 0;
  bool shown = false;

  // A sword against no weapon: the cutting and piercing rows, after in green.
  menu_set_equipment_compare(QV_EQUIP_MENU_WEAPON);
  std::vector<qv::DrawFace> faces = host.faces_of([&] { shown = menu_draw_item_stats(1, 92, y); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(y, 92 + 15 + 2 * 13);
  EXPECT_EQ(faces_coloured(faces, grey, grey, grey), 2 * 3);            // before, three places a row
  EXPECT_EQ(faces_coloured(faces, green_r, green_g, green_r), 2 * 3);  // after, higher
  EXPECT_EQ(menu_number_tint[0], 1.0f);

  // Item form: a worn sword shows its whole contribution; a herb has no slot.
  menu_set_equipment_compare(QV_EQUIP_MENU_NONE);
  player_state.equipped_weapon_id = static_cast<QvObjectId>(1);
  EXPECT_TRUE(menu_draw_item_stats(1, 74, y));
  EXPECT_EQ(y, 74 + 15 + 2 * 13);
  EXPECT_FALSE(menu_draw_item_stats(43, 74, y));
  EXPECT_EQ(y, 74);

  // Classic mode draws no comparison.
  qv::classic_mode = true;
  menu_set_equipment_compare(QV_EQUIP_MENU_WEAPON);
  faces = host.faces_of([&] { shown = menu_draw_item_stats(1, 92, y); });
  EXPECT_FALSE(shown);
  EXPECT_EQ(y, 92);
  EXPECT_TRUE(faces.empty());
}

TEST_F(MenuPanels, SaveSlotsLeaveOutTheCursorsFrameAndMarkDamagedSlots) {
  struct Case {
    std::int32_t overlay;
    int frames;
  };
  const QvSaveSlotSummary none[QV_SAVE_SLOTS] = {};
  for (const Case& c : {Case{0, 2}, Case{2, 2}, Case{3, 3}, Case{7, 3}, Case{-1, 0}}) {
    const auto faces = host.faces_of([&] { menu_draw_save_slots(none, c.overlay); });
    EXPECT_EQ(static_cast<int>(faces.size()), c.frames) << c.overlay;
  }
  QvSaveSlotSummary slots[QV_SAVE_SLOTS] = {};
  slots[1].status = QV_SAVE_SLOT_UNREADABLE;
  slots[1].experience = 999;
  const auto faces = host.faces_of([&] { menu_draw_save_slots(slots, -1); });
  ASSERT_EQ(faces.size(), 2u);  // the red mark only, no values
  EXPECT_EQ(faces_coloured(faces, 1.0f, 0.15f, 0.1f), 2);
  EXPECT_EQ(faces[0].vertices[0].screen_y, 58 + 65 - 28);
}

TEST_F(MenuPanels, SaveAndLoadPanelsWithAFailingSave) {
  qvtest::TempDir dir;
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  // Backing out of the save panel writes nothing.
  script("1:back:1");
  EXPECT_EQ(menu_save_panel(), QV_MENU_RESULT_CANCELLED);
  // This running game fails the save checks: the failure picture stays until a button (read 6),
  // then the window goes on and back (read 9) leaves.
  script("1:confirm:1,4:confirm:1,6:confirm:1,9:back:1");
  EXPECT_EQ(menu_save_panel(), QV_MENU_RESULT_CANCELLED);
  ASSERT_TRUE(menu_image.has_value());
  EXPECT_EQ(menu_image->path, "QV/TIM/M107.");
  // Nothing was written: the first slot is empty, and confirming it in the load panel does nothing.
  QvSaveSlotSummary slots[QV_SAVE_SLOTS];
  save_system_read_catalog(slots);
  EXPECT_EQ(slots[0].status, QV_SAVE_SLOT_EMPTY);
  script("1:confirm:1,4:back:1");
  EXPECT_EQ(menu_load_panel(), QV_MENU_RESULT_CANCELLED);
  qv::save_storage_shutdown();
}

TEST_F(MenuPanels, ASaveMadeWithOtherModsIsLoadedOnlyAfterTheWarning) {
  qvtest::TempDir dir;
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(dir.path());
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  const std::vector<std::uint8_t> card = qvtest::card_image({{1, qvtest::valid_saved_game(77)}});
  ASSERT_EQ(qv::save_card_write(qv::SaveCard::Main, card.data()), qv::SAVE_DONE);
  ASSERT_EQ(qv::save_mod_list_write(1, R"({"mods":[{"id":"old","name":"Old","version":"1"}]})"), qv::SAVE_DONE);
  testing::internal::CaptureStdout();
  qv::ext::mods_start();
  testing::internal::GetCapturedStdout();

  // Slot 1 (read 1), Yes (read 4); the warning takes back at read 8 and the load is dropped. Slot 1
  // again (read 11), Yes (read 14), and confirm at read 18 goes on with the load.
  script("1:confirm:1,4:confirm:1,8:back:1,11:confirm:1,14:confirm:1,18:confirm:1");
  EXPECT_EQ(menu_load_panel(), QV_MENU_RESULT_ACCEPTED);
  EXPECT_EQ(player_state.experience, 77);
  // The warning's two lines, centred, at y 190 and 204, over the idle load window.
  int warning_frames = 0;
  for (const qvtest::RecordedFrame& frame : host.frames()) {
    bool first = false, second = false;
    for (const qv::DrawFace& face : frame.faces) {
      first |= face.order_depth == 1000 && face.vertices[0].screen_y == 190;
      second |= face.order_depth == 1000 && face.vertices[0].screen_y == 204;
    }
    warning_frames += first && second ? 1 : 0;
  }
  EXPECT_GE(warning_frames, 2);

  qvtest::shut_mods_down_quietly();
  qv::save_storage_shutdown();
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
}

TEST_F(MenuPanels, PowerOffIsRefusedWhileTheFuzzerRuns) {
  // Power off (row 1, read 3), Yes (read 6): the fuzzer refuses, so the system panel goes on and
  // back (read 9) closes it.
  qv::fuzz.active = true;
  script("1:down:1,3:confirm:1,6:confirm:1,9:back:1");
  EXPECT_EQ(menu_system_panel(), QvMenuAction::Close);
  qv::fuzz.active = false;
  EXPECT_TRUE(!menu_image || menu_image->path != "QV/TIM/M999.");
}

TEST_F(MenuPanels, TheConfigPanelWritesItsOptionsOnLeaving) {
  player_state.audio_music_enabled = QV_PLAYER_OPTION_ON;
  player_state.compass_enabled = QV_PLAYER_OPTION_ON;
  // Music flipped twice (confirm, right), the compass once (left), then back.
  script("1:down:1,2:confirm:1,3:right:1,4:down:1,6:down:1,7:left:1,8:back:1");
  menu_config_panel();
  EXPECT_EQ(player_state.audio_music_enabled, QV_PLAYER_OPTION_ON);
  EXPECT_EQ(player_state.compass_enabled, QV_PLAYER_OPTION_OFF);
  EXPECT_EQ(player_state.audio_effects_enabled, QV_PLAYER_OPTION_OFF);

  // Only Japanese is set up: the language row is refused and the note shows under it.
  script("1:up:1,3:up:1,5:confirm:1,7:back:1");
  menu_config_panel();
  EXPECT_EQ(qv::game_language(), qv::Language::Japanese);
  const std::vector<qvtest::RecordedFrame>& frames = host.frames();
  ASSERT_GE(frames.size(), 2u);
  const int note_y = menu_resources().windows[QV_MENU_WINDOW_CONFIG].rows[4].position.y + 16;
  bool note = false;
  for (const qv::DrawFace& face : frames[frames.size() - 2].faces) {
    note |= face.vertices[0].screen_x == 180 && face.vertices[0].screen_y == note_y;
  }
  EXPECT_TRUE(note);
}

TEST(MenuConfigPanel, TheLanguageRowSwitchesWhenBothLanguagesAreSetUp) {
  qvtest::MenuHost host({qv::Language::English, qv::Language::Japanese}, qv::Language::Japanese);
  player_state = QvPlayerState{};
  // The Japanese text graphics in video memory, as play shows them.
  const std::string japanese = qvtest::read_file(host.folder(qv::Language::Japanese) / "QV" / "COM" / "MIX.TIM");
  tim_upload_images(reinterpret_cast<const std::uint8_t*>(japanese.data()), japanese.size());
  ASSERT_TRUE(qv::language_request(qv::Language::Japanese));  // nothing pending
  // Up twice to the language row (reads 1 and 3), confirm (read 5), back (read 7).
  qvtest::MenuHost::script("1:up:1,3:up:1,5:confirm:1,7:back:1");
  menu_config_panel();
  EXPECT_EQ(qv::game_language(), qv::Language::English);
  // The row names the new language: its first glyph is the English name's, and no note shows.
  const MenuGlyphRow english = menu_label(MenuLabel::LanguageName);
  const int row_y = menu_resources().windows[QV_MENU_WINDOW_CONFIG].rows[4].position.y;
  const std::vector<qvtest::RecordedFrame>& frames = host.frames();
  ASSERT_GE(frames.size(), 2u);
  const float u = static_cast<float>((english.codes[0] & 15) * 14) / 256.0f;
  bool named = false, note = false;
  for (const qv::DrawFace& face : frames[frames.size() - 2].faces) {
    named |= face.vertices[0].screen_x == 180 && face.vertices[0].screen_y == row_y && face.vertices[0].u == u;
    note |= face.vertices[0].screen_x == 180 && face.vertices[0].screen_y == row_y + 16;
  }
  EXPECT_TRUE(named);
  EXPECT_FALSE(note);
}

TEST_F(MenuPanels, MapFileNames) {
  struct Case {
    std::uint8_t item;
    std::int32_t floor;
    const char* name;  // null: no file
  };
  const Case cases[] = {{QV_ITEM_WATCHMAN_MAP, 3, "MAP/M13."},
                        {QV_ITEM_SORCERER_MAP, 0, "MAP/M20."},
                        {QV_ITEM_SORCERER_MAP, 9, "MAP/M29."},
                        {QV_ITEM_WATCHMAN_MAP, 12, nullptr},
                        {QV_ITEM_WATCHMAN_MAP, -1, nullptr}};
  for (const Case& c : cases) {
    char name[9] = {};
    EXPECT_EQ(menu_map_file_name(c.item, c.floor, name), c.name != nullptr) << c.floor;
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name);
    }
  }
}

TEST_F(MenuPanels, TheMapViewerShowsThePictureAndTheMarker) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  player_state.motion_state.map_cell = {99, 99};
  script("4:confirm:1");
  menu_map_viewer(QV_ITEM_WATCHMAN_MAP);
  const std::vector<qv::DrawFace>& faces = host.frames().back().faces;
  ASSERT_GE(faces.size(), 2u);
  EXPECT_EQ(faces[0].vertices[0].screen_x, 256);  // the marker first
  EXPECT_EQ(faces[0].vertices[0].screen_y, 18);
  EXPECT_EQ(faces[0].material.source.page_x, 704);
  EXPECT_EQ(faces[1].vertices[3].screen_x, 269);
  EXPECT_EQ(faces[1].material.source.clut_y, 501);

  // No map for floor 12: nothing is drawn and no press is awaited.
  const std::size_t before = host.frames().size();
  player_state.progress_state.current_floor = static_cast<QvFloorId>(12);
  menu_map_viewer(QV_ITEM_WATCHMAN_MAP);
  EXPECT_EQ(host.frames().size(), before);
}
}  // namespace
