// tests/game/saves/save_card_test.cpp: card image header, record directory sequences, summaries and
// validity.
#include "src/game/saves/save_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generated/raw_layer.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/game/saves/save_codec.h"
#include "tests/support/raw_described.h"
#include "tests/support/save_card_builder.h"

namespace {
// Card images are built in memory and examined without a file on disk: states are stored under
// slot numbers, and the four directory bytes at 512 to 515 then show which record holds which
// slot. A second group of tests starts from a valid state or floor record, changes one thing at a
// time and checks whether the save checks accept it. One test goes through the running game's
// globals instead, writing them with the raw layer, so it copies them first and puts them back at
// its end.
SavedGameState valid_state(std::int32_t experience = 100) {
  return qvtest::valid_saved_game(experience);
}

// The image starts as 0xFF, not zero, so a byte that card_initialize leaves alone shows up when
// the test looks for zeros.
std::vector<std::uint8_t> fresh_card() {
  std::vector<std::uint8_t> image(QV_CARD_BYTES, 0xFF);
  card_initialize(image.data());  // no data files: the icons stay zero
  return image;
}

// One byte per record: 0 is a free record, 1 to 3 name the slot it holds, and 4 marks a superseded
// record that a later store may reuse. The bytes become ints so that a failed comparison prints
// numbers.
std::vector<int> directory(const std::vector<std::uint8_t>& image) {
  return {image[512], image[513], image[514], image[515]};
}

TEST(SaveCard, FreshImageHeaderAndFirstStore) {
  testing::internal::CaptureStderr();
  std::vector<std::uint8_t> image = fresh_card();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(image[0], 'S');
  EXPECT_EQ(image[1], 'C');
  EXPECT_EQ(image[2], 0x13);
  EXPECT_EQ(image[3], 5);
  EXPECT_EQ(std::memcmp(image.data() + 4, card_title, QV_CARD_TITLE_BYTES), 0);
  EXPECT_EQ(card_title[20], 0x82);  // full-width 'Q'
  EXPECT_EQ(card_title[21], 0x70);
  EXPECT_EQ(card_title[50], 0x81);  // the last '>'
  EXPECT_EQ(card_title[51], 0x84);
  EXPECT_EQ(card_title[52], 0);
  // The title's last byte, card_title[52], lands at 4 + 52 = 56, so 57 is the first byte after it.
  // From there to the end the image must be zero, directory included, or the first store would not
  // find record 0 free.
  for (int i = 57; i < QV_CARD_BYTES; ++i) ASSERT_EQ(image[i], 0) << i;

  SavedGameState state = valid_state(1234);
  ASSERT_TRUE(card_store(image.data(), 1, state));
  EXPECT_EQ(directory(image), (std::vector<int>{1, 0, 0, 0}));
  // The entry at 544 is a summary of record 0 and not the record itself: it has the floor at
  // offset 4, where the card record layout keeps it at offset 10. 1234 is 0x4D2, so its low byte
  // comes first as 0xD2.
  EXPECT_EQ(image[544], 1234 & 0xFF);
  EXPECT_EQ(image[544 + 4], 2);   // floor
  EXPECT_EQ(image[544 + 8], 40);  // current hit points
  EXPECT_EQ(image[544 + 12], 50);
}

TEST(SaveCard, DirectorySequences) {
  std::vector<std::uint8_t> image(QV_CARD_BYTES, 0);
  SavedGameState state = valid_state();
  // The stores fill records 0, 1 and 2 in turn. The second store of slot 1 does not overwrite
  // record 0: it takes the free record 3 and then marks record 0 with 4, giving 4, 2, 3, 1.
  for (int slot : {1, 2, 3, 1}) ASSERT_TRUE(card_store(image.data(), slot, state));
  EXPECT_EQ(directory(image), (std::vector<int>{4, 2, 3, 1}));
  // No record is 0 any more, so the superseded record 0 is reused for slot 2 and the old copy in
  // record 1 becomes 4. With three slots and four records there is a spare one as long as no slot
  // is held twice.
  ASSERT_TRUE(card_store(image.data(), 2, state));
  EXPECT_EQ(directory(image), (std::vector<int>{2, 4, 3, 1}));

  // Two records holding one slot: the lower one is read and only it is superseded.
  std::memcpy(image.data() + 512, "\1\1\0\0", 4);
  EXPECT_EQ(card_find_record(image.data(), 1), 0);
  // The new copy goes to record 2, the first free one, and record 0 becomes 4. Record 1 keeps its
  // stale 1, and since the lowest match wins, a lookup of slot 1 would now find record 1 before
  // the new record 2.
  ASSERT_TRUE(card_store(image.data(), 1, state));
  EXPECT_EQ(directory(image), (std::vector<int>{4, 1, 1, 0}));
  // Slot 1 is held twice here, so the four records are neither 0 nor 4, and the store has to
  // report failure because it has nowhere to write without destroying a held record.
  std::memcpy(image.data() + 512, "\1\2\3\1", 4);
  EXPECT_FALSE(card_store(image.data(), 2, state));  // no free record
}

TEST(SaveCard, CatalogShowsStatusesAndSummaries) {
  std::vector<std::uint8_t> image(QV_CARD_BYTES, 0);
  SavedGameState good = valid_state(777), bad = valid_state();
  // card_store does not run the validity checks, so a broken state can be put on the card; it is
  // the catalog that has to notice it.
  bad.player.vitals.maximum_hp = 0;
  ASSERT_TRUE(card_store(image.data(), 1, good));
  ASSERT_TRUE(card_store(image.data(), 3, bad));
  // Summaries are indexed by slot minus one and not by record: slot 3 sits in record 1 here but
  // reports in summaries[2]. Slot 2, with no record, must come out empty, and the bad slot 3 must
  // not affect the good slot 1.
  QvSaveSlotSummary summaries[QV_SAVE_SLOTS] = {};
  testing::internal::CaptureStderr();
  card_catalog(image.data(), summaries);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Save slot 3 cannot be read; other slots remain available\n");
  EXPECT_EQ(summaries[0].status, QV_SAVE_SLOT_PRESENT);
  EXPECT_EQ(summaries[0].experience, 777u);
  EXPECT_EQ(summaries[0].floor, 2u);
  EXPECT_EQ(summaries[0].maximum_mp, 20u);
  EXPECT_EQ(summaries[1].status, QV_SAVE_SLOT_EMPTY);
  EXPECT_EQ(summaries[2].status, QV_SAVE_SLOT_UNREADABLE);
}

TEST(SaveCard, ValidityBoundaries) {
  using Change = std::function<void(QvPlayerState&)>;
  struct Case {
    const char* what;
    Change change;
    bool valid;
  };
  // Most limits come as a pair, the last accepted value beside the first refused one, so a
  // comparison that is off by one fails a case. The ids are cast from numbers because the refused
  // ones lie outside the valid ids. Armour of the different body parts shares one range: 13 and 54
  // pass, 12 and 55 do not. The darkness timer takes -1 as off besides 0 to 1000. Map variant 3
  // depends on another field, being refused on floor 4 and accepted on floor 5.
  const Case cases[] = {
      {"maximum hp 0", [](QvPlayerState& p) { p.vitals.maximum_hp = 0; }, false},
      {"maximum mp 0", [](QvPlayerState& p) { p.vitals.maximum_mp = 0; }, false},
      {"floor 0",
       [](QvPlayerState& p) { p.progress_state.current_floor = static_cast<QvFloorId>(0); }, false},
      {"highest floor 6",
       [](QvPlayerState& p) { p.progress_state.highest_floor = static_cast<QvFloorId>(6); }, false},
      {"camera x 199999", [](QvPlayerState& p) { p.camera_position.vx = 199999; }, true},
      {"camera x 200000", [](QvPlayerState& p) { p.camera_position.vx = 200000; }, false},
      {"camera z negative", [](QvPlayerState& p) { p.camera_position.vz = -1; }, false},
      {"weapon 15", [](QvPlayerState& p) { p.equipped_weapon_id = static_cast<QvObjectId>(15); },
       true},
      {"weapon 16", [](QvPlayerState& p) { p.equipped_weapon_id = static_cast<QvObjectId>(16); },
       false},
      {"magic 8", [](QvPlayerState& p) { p.selected_magic_id = static_cast<QvEffectKind>(8); },
       true},
      {"magic 9", [](QvPlayerState& p) { p.selected_magic_id = static_cast<QvEffectKind>(9); },
       false},
      {"head 12", [](QvPlayerState& p) { p.equipped_head_armor_id = static_cast<QvObjectId>(12); },
       false},
      {"head 13", [](QvPlayerState& p) { p.equipped_head_armor_id = static_cast<QvObjectId>(13); },
       true},
      {"leg 54", [](QvPlayerState& p) { p.equipped_leg_armor_id = static_cast<QvObjectId>(54); },
       true},
      {"shield 55", [](QvPlayerState& p) { p.equipped_shield_id = static_cast<QvObjectId>(55); },
       false},
      {"accessory 79",
       [](QvPlayerState& p) { p.equipped_accessory_id = static_cast<QvObjectId>(79); }, true},
      {"accessory 80",
       [](QvPlayerState& p) { p.equipped_accessory_id = static_cast<QvObjectId>(80); }, false},
      {"cell x 100", [](QvPlayerState& p) { p.motion_state.map_cell.x = 100; }, false},
      {"darkness off", [](QvPlayerState& p) { p.darkness_timer = -1; }, true},
      {"darkness 1000", [](QvPlayerState& p) { p.darkness_timer = 1000; }, true},
      {"darkness 1001", [](QvPlayerState& p) { p.darkness_timer = 1001; }, false},
      {"darkness -2", [](QvPlayerState& p) { p.darkness_timer = -2; }, false},
      {"variant 3 on floor 4",
       [](QvPlayerState& p) {
         p.progress_state.current_floor = static_cast<QvFloorId>(4);
         p.map_variant = static_cast<QvMapVariant>(3);
       },
       false},
      {"variant 3 on floor 5",
       [](QvPlayerState& p) {
         p.progress_state.current_floor = static_cast<QvFloorId>(5);
         p.map_variant = static_cast<QvMapVariant>(3);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new valid state for each case keeps the changes from adding up, so a refusal can only come
    // from the one field just changed.
    SavedGameState state = valid_state();
    c.change(state.player);
    EXPECT_EQ(save_state_valid(state), c.valid);
  }
  SavedGameState state = valid_state();
  // Learned flags are kept beside the player and not in it, so the table above, whose changes take
  // a QvPlayerState, cannot reach them.
  state.learned_magic[5] = 2;
  EXPECT_FALSE(save_state_valid(state));
  // The refusal says why, for the log and the player.
  EXPECT_STREQ(save_state_fault(state), "magic 5 is marked learned with 2, not 0 or 1");
  state = valid_state();
  // A null fault is what "valid" means here; the text is there only when something is refused, so
  // callers must test the pointer before printing it.
  EXPECT_EQ(save_state_fault(state), nullptr);
  state.player.darkness_timer = -2;
  EXPECT_STREQ(save_state_fault(state), "the darkness timer is -2, outside -1 to 1000");
  state = valid_state();
  // The shield slot is reported as an armour id, since shields go through the same range check as
  // the head, body and leg pieces.
  state.player.equipped_shield_id = static_cast<QvObjectId>(55);
  EXPECT_STREQ(save_state_fault(state), "the armour id 55 is not an armour");
}

// What a mod may write through the raw layer into the game a save holds passes the save's checks:
// a check that refuses a field's values needs that range on the field's raw description too.
TEST(SaveCard, EveryValueTheRawLayerTakesPassesTheChecks) {
  const SavedGameState valid = valid_state();
  // The test writes to the live globals, so it keeps whole copies of the three structures it
  // touches for the restore at the end.
  const auto kept_player = std::make_unique<QvPlayerState>(player_state);
  const auto kept_world = std::make_unique<QvMapSavedWorld>(map_runtime_state.world_state);
  const auto kept_effects = std::make_unique<QvEffectState>(effect_state);
  // The running game is made valid by direct assignment, so that save_state_from_game below has a
  // faultless starting point. A fault found in the loop then belongs to the value just written.
  player_state = valid.player;
  map_runtime_state.world_state = valid.world;
  for (int magic = 0; magic < QV_SAVE_LEARNED_MAGIC; ++magic)
    effect_state.magic.entries[magic].learned = static_cast<QvMagicLearningState>(valid.learned_magic[magic]);
  SavedGameState state;
  save_state_from_game(state);
  // Without this the loop would blame its first written value for a fault that was there before.
  ASSERT_EQ(save_state_fault(state), nullptr);

  // The path prefixes of what a save takes from these globals. A saved field under another path
  // needs its prefix added here, or its raw range goes untested.
  const std::string_view saved[] = {"player_state.", "map_runtime_state.world_state.",
                                    "effect_state.magic.entries["};
  std::size_t tried = 0;
  for (const qvtest::RawLeaf& leaf : qvtest::raw_layer_leaves()) {
    // Read-only leaves are left out because a mod cannot write them, and other paths because they
    // do not reach a save.
    if (leaf.read_only || std::none_of(std::begin(saved), std::end(saved), [&](std::string_view part) {
          return leaf.path.starts_with(part);
        })) {
      continue;
    }
    // Both the type and the field can limit a value, and a write has to satisfy both, so the
    // tighter bound on each side counts. A type allowing 0 to 255 on a field limited to 0 to 99
    // would give 0 and 99.
    const quenlor::RawRange allowed =
        quenlor::raw_intersect({leaf.type->min, leaf.type->max}, leaf.range);
    std::vector<std::int64_t> values;
    // Integers and flags are tried at their two ends, which is enough for a check that accepts one
    // unbroken range. Enumerations may have gaps, so each enumerator inside the range is tried. A
    // leaf of another kind gets no values and passes through the loop untested.
    if (leaf.type->kind == quenlor::RawKind::integer || leaf.type->kind == quenlor::RawKind::flags) {
      values = {allowed.min, allowed.max};
    } else if (leaf.type->kind == quenlor::RawKind::enumeration) {
      for (const quenlor::RawEnumerator& row : leaf.type->enumerators)
        if (row.value >= allowed.min && row.value <= allowed.max) values.push_back(row.value);
    }
    // Loaded before the first write and stored back after each one, so two extreme values never
    // meet in the same state.
    const quenlor::RawValue before = leaf.type->load(leaf.address);
    for (const std::int64_t value : values) {
      SCOPED_TRACE(leaf.path + " = " + std::to_string(value));
      // The write goes by path, as a mod's would, and an empty string means it was taken. A
      // refusal here would mean the range worked out above does not match what the layer enforces.
      ASSERT_EQ(quenlor::raw_write(qv_raw_layer(), leaf.path, value), "");
      save_state_from_game(state);
      const char* fault = save_state_fault(state);
      EXPECT_EQ(std::string(fault ? fault : ""), "");
      leaf.type->store(leaf.address, before);
      ++tried;
    }
  }
  // Guards against a test that passes by doing nothing, for example after a renamed path stops
  // matching the prefixes.
  EXPECT_GT(tried, 100u);
  player_state = *kept_player;
  map_runtime_state.world_state = *kept_world;
  effect_state = *kept_effects;
}

TEST(SaveCard, FloorRecordChecks) {
  QvMapSavedFloor record;
  // With the rest of the record at 0xFF, a first byte of 0 must be enough for acceptance: the
  // contents of an unvisited floor are not looked at.
  std::memset(&record, 0xFF, sizeof record);
  record.records[0] = 0;
  EXPECT_TRUE(save_system_floor_record_valid(record, nullptr));  // never visited
  record.records[0] = 2;
  EXPECT_FALSE(save_system_floor_record_valid(record, nullptr));

  std::memset(&record, 0, sizeof record);
  // First byte 1 means visited, and from here the contents count. The eight talker entries are 7
  // bytes apart from byte 1, so they start at 1, 8 and so on up to 50, and 255 in the first byte
  // of each is an accepted value.
  record.records[0] = 1;
  for (int talker = 0; talker < 8; ++talker) record.records[1 + 7 * talker] = 255;
  std::uint8_t* objects = record.records + 58;
  // Slots 160 to 169 have their own limit: 39 passes and 40 does not, though 40 would be fine as
  // an item number in slot 175. 255 marks a slot without an object.
  for (int slot = 160; slot < 170; ++slot) objects[slot] = 39;
  EXPECT_TRUE(save_system_floor_record_valid(record, nullptr));
  objects[165] = 40;
  EXPECT_FALSE(save_system_floor_record_valid(record, nullptr));
  objects[165] = 255;
  objects[175] = 100;  // neither an item below 80 nor 160 and above
  EXPECT_FALSE(save_system_floor_record_valid(record, nullptr));
  // The slot gets an accepted value again before the links are tried, since one leftover fault
  // would make the refusals below pass for the wrong reason.
  objects[175] = 160;
  objects[190] = 1;  // one link, from object slot 3
  objects[191] = 3;
  EXPECT_TRUE(save_system_floor_record_valid(record, nullptr));
  objects[3] = 255;  // the linked slot holds no object
  EXPECT_FALSE(save_system_floor_record_valid(record, nullptr));
  // Object 0 is a real object, so zero fills the linked slot again; 255 is what empties it.
  objects[3] = 0;
  objects[191 + 9] = 100;  // a tail cell outside the map
  EXPECT_FALSE(save_system_floor_record_valid(record, nullptr));
  objects[191 + 9] = 99;
  // The byte at 190 is the number of links, and 161 is more than a record may claim.
  objects[190] = 161;
  EXPECT_FALSE(save_system_floor_record_valid(record, nullptr));
}

// With the floor's definitions, a link's bytes must suit the operation its object is built for.
TEST(SaveCard, LinksCheckedAgainstTheDefinitions) {
  QvMapSavedFloor record = qvtest::visited_floor_record();
  std::uint8_t* objects = record.records + 58;
  // The check goes from link to slot to object to definition: link[0] names slot 3, slot 3 holds
  // object 7, and entries[7] supplies the operation.
  objects[3] = 7;  // slot 3 holds object 7
  objects[190] = 1;
  std::uint8_t* link = objects + 191;
  link[0] = 3;
  QvMapObjectDefinitionTable definitions;
  std::memset(&definitions, 0, sizeof definitions);
  struct Case {
    std::uint8_t operation, action_parameter;
    bool valid;
  };
  // The same byte means different things to different operations: 5 is refused for a region copy,
  // which takes 4, yet accepted for a lift door. A hinged door takes 189 but not 190, with 255
  // accepted as a special value.
  const Case cases[] = {
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 189, true}, {QV_MAP_OBJECT_OP_HINGED_DOOR, 190, false},
      {QV_MAP_OBJECT_OP_HINGED_DOOR, 255, true}, {QV_MAP_OBJECT_OP_COPY_REGION, 4, true},
      {QV_MAP_OBJECT_OP_COPY_REGION, 5, false},  {QV_MAP_OBJECT_OP_LIFT_DOOR, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.operation) << " " << int(c.action_parameter));
    definitions.entries[7].behavior_type = static_cast<QvMapObjectOperation>(c.operation);
    link[2] = c.action_parameter;  // after the slot: link_id, then action_parameter
    EXPECT_EQ(save_system_floor_record_valid(record, &definitions), c.valid);
    // Without definitions the operation is unknown, so the same bytes pass. A caller that passes
    // null gets the weaker check.
    EXPECT_TRUE(save_system_floor_record_valid(record, nullptr));
  }
}
}  // namespace
