// tests/game/saves/save_codec_test.cpp: saved games in the card record and the compact layout.
#include "src/game/saves/save_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// One sample state with distinct values in chosen fields is written through the codec, and the
// tests look for those values at fixed offsets in the card and compact layouts. The same
// save_state_fields call serves both directions: the codec made beforehand carries the buffer, its
// size, the direction and the layout, and afterwards holds the position reached and whether the
// bytes sufficed. The sample is zeroed as raw memory first because the round trip compares whole
// structures with memcmp, padding included.
SavedGameState sample_state() {
  SavedGameState state;
  std::memset(&state, 0, sizeof state);
  state.player.experience = 0x01020304;
  state.player.progress_state.current_floor = static_cast<QvFloorId>(3);
  state.player.progress_state.highest_floor = static_cast<QvFloorId>(4);
  state.player.vitals.maximum_hp = 120;
  state.player.gold = 777;
  state.player.selected_magic_id = static_cast<QvEffectKind>(255);
  state.player.equipped_weapon_id = static_cast<QvObjectId>(3);
  state.player.equipped_head_armor_id = static_cast<QvObjectId>(13);
  state.player.equipped_body_armor_id = QV_OBJECT_NONE;
  state.player.camera_position.vx = 64000;
  state.player.motion_state.map_cell = {10, 20};
  state.player.unknown_df[0] = 0x5A;
  state.world.floor1.object_removal_stage = QV_MAP_TRIGGER_AWAIT_EXIT;
  state.world.floor5.boss_defeat = static_cast<QvMapScriptFlag>(9);
  state.world.floors[4].records[1689] = 0x77;
  state.stock[2][79] = 6;
  state.learned_magic[23] = 1;
  return state;
}

// Copied out with memcpy because a field's offset need not suit a direct 32-bit read through a
// pointer.
std::uint32_t u32_at(const std::uint8_t* bytes, int at) {
  std::uint32_t value;
  std::memcpy(&value, bytes + at, 4);
  return value;
}

TEST(SaveCodec, CardRecordFieldOffsets) {
  SavedGameState state = sample_state();
  // Filled with 0xEE so that a zero found later was written by the codec. This matters for the
  // gaps at 224 and 9599, which hold no field and still must not keep old buffer contents.
  std::vector<std::uint8_t> record(QV_SAVE_CARD_RECORD_BYTES, 0xEE);
  SaveCodec codec = save_codec_make(record.data(), 0, record.size(), QV_SAVE_DIRECTION_WRITE,
                                    QV_SAVE_LAYOUT_CARD);
  save_state_fields(codec, state);
  ASSERT_TRUE(codec.ok);
  EXPECT_EQ(codec.position, 9600u);
  EXPECT_EQ(u32_at(record.data(), 0), 0x01020304u);
  EXPECT_EQ(record[10], 3);
  EXPECT_EQ(record[11], 4);
  EXPECT_EQ(u32_at(record.data(), 44), 777u);
  // Magic 255 and QV_OBJECT_NONE are written as a zero word, the record's form of "nothing
  // chosen".
  EXPECT_EQ(u32_at(record.data(), 96), 0u);           // no magic selected
  EXPECT_EQ(u32_at(record.data(), 104), 0x8009FF94u);  // weapon 3
  // Equipment appears as an address worked out from the id, 28 bytes per armour entry: 28 * 13 is
  // 0x16C, so head armour 13 gives 0x800A0248.
  EXPECT_EQ(u32_at(record.data(), 124), 0x800A00DCu + 28 * 13);
  EXPECT_EQ(u32_at(record.data(), 128), 0u);
  EXPECT_EQ(u32_at(record.data(), 164), 64000u);
  EXPECT_EQ(record[202], 10);
  EXPECT_EQ(record[203], 20);
  EXPECT_EQ(record[223], 0x5A);
  EXPECT_EQ(record[224], 0);
  EXPECT_EQ(record[780], 1);                    // floor 1's script state
  // Floors are 1700 bytes apart from 780, so floor 5 starts at 7580. Its 10 bytes of script state
  // come first and its 1690 record bytes after them, which puts records[1689] at 9279, just before
  // the stock.
  EXPECT_EQ(record[780 + 4 * 1700 + 3], 9);     // floor 5's
  EXPECT_EQ(record[780 + 8500 - 1], 0x77);      // the last byte of floor 5's record
  // Stock follows at 9280 with 80 bytes for each bank, so bank 2 starts at 9440 and ends at 9519.
  // The 24 learned flags take 9520 to 9543, and the rest up to 9600 is a gap.
  EXPECT_EQ(record[9440 + 79], 6);
  EXPECT_EQ(record[9543], 1);
  EXPECT_EQ(record[9599], 0);
}

TEST(SaveCodec, CompactLayoutAndRoundTrips) {
  SavedGameState state = sample_state();
  // The spare byte shows that the codec stops at the layout's own end and does not treat leftover
  // space as an error.
  std::vector<std::uint8_t> bytes(QV_SAVE_COMPACT_RECORD_BYTES + 1, 0);
  SaveCodec codec = save_codec_make(bytes.data(), 0, bytes.size(), QV_SAVE_DIRECTION_WRITE,
                                    QV_SAVE_LAYOUT_COMPACT);
  save_state_fields(codec, state);
  ASSERT_TRUE(codec.ok);
  EXPECT_EQ(codec.position, 8944u);  // one byte over is the caller's to refuse
  // The card layout has this pair the other way round, 10 at 202 and 20 at 203, so the two layouts
  // cannot share one copy of the cell.
  EXPECT_EQ(bytes[158], 20);  // the compact cell is x, then z
  EXPECT_EQ(bytes[159], 10);
  EXPECT_EQ(bytes[179], 0x5A);

  for (QvSaveLayout layout : {QV_SAVE_LAYOUT_COMPACT, QV_SAVE_LAYOUT_CARD}) {
    SCOPED_TRACE(layout);
    std::vector<std::uint8_t> buffer(QV_SAVE_CARD_RECORD_BYTES, 0);
    SaveCodec out = save_codec_make(buffer.data(), 0, buffer.size(), QV_SAVE_DIRECTION_WRITE, layout);
    save_state_fields(out, state);
    if (layout == QV_SAVE_LAYOUT_CARD) {  // garbage in the gaps and pointers reads the same
      // The gap is 224 to 779, 556 bytes. The weapon's address word at 104 is spoiled too, yet the
      // weapon id must come back as 3, so reading must not depend on that word.
      std::memset(buffer.data() + 224, 0xAB, 556);
      std::memset(buffer.data() + 104, 0xCD, 4);
      std::memset(buffer.data() + 9544, 0xEF, 56);
    }
    SavedGameState back;
    std::memset(&back, 0, sizeof back);
    // The reader is given exactly the bytes that were written. A read that needs one more would
    // clear ok, and one that stops early would leave the positions unequal.
    SaveCodec in = save_codec_make(buffer.data(), 0, out.position, QV_SAVE_DIRECTION_READ, layout);
    save_state_fields(in, back);
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(std::memcmp(&back, &state, sizeof state), 0);
  }
}

TEST(SaveCodec, ABufferEndingEarlyClearsOk) {
  SavedGameState state = sample_state();
  std::vector<std::uint8_t> record(QV_SAVE_CARD_RECORD_BYTES, 0);
  for (QvSaveLayout layout : {QV_SAVE_LAYOUT_COMPACT, QV_SAVE_LAYOUT_CARD}) {
    // One byte short is the hardest case, as nearly the whole record can still be read before the
    // end is met.
    const std::uint64_t size =
        (layout == QV_SAVE_LAYOUT_CARD ? QV_SAVE_CARD_RECORD_BYTES : QV_SAVE_COMPACT_RECORD_BYTES) - 1;
    SaveCodec codec = save_codec_make(record.data(), 0, size, QV_SAVE_DIRECTION_READ, layout);
    // A read that runs out may already have changed part of the state, so a caller has to look at
    // ok before using it.
    save_state_fields(codec, state);
    EXPECT_FALSE(codec.ok);
    // The position must not pass the given size, even though the vector behind it is larger and
    // would hide an overrun.
    EXPECT_LE(codec.position, size);
  }
}
}  // namespace
