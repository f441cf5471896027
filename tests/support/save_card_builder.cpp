// tests/support/save_card_builder.cpp: synthetic saved games, card images and earlier save files
// for tests.
#include "tests/support/save_card_builder.h"

#include <zlib.h>

#include <cstring>

namespace qvtest {
// Builds saved games in memory by filling the game's own structures and passing them through its
// own store and codec functions. A state from valid_saved_game can go into card_image, which
// places it in a slot of a card, or into earlier_save_file, which wraps it in the older format.
// Structures are zeroed whole before fields are set, so no byte is left to chance.
SavedGameState valid_saved_game(std::int32_t experience) {
  SavedGameState state;
  std::memset(&state, 0, sizeof state);
  QvPlayerState& p = state.player;
  p.experience = experience;
  p.progress_state.current_floor = static_cast<QvFloorId>(2);
  p.progress_state.highest_floor = static_cast<QvFloorId>(2);
  p.vitals = {50, 40, 20, 10};
  p.selected_magic_id = static_cast<QvEffectKind>(255);
  p.equipped_weapon_id = QV_OBJECT_NONE;
  p.equipped_head_armor_id = p.equipped_body_armor_id = p.equipped_shield_id = QV_OBJECT_NONE;
  p.equipped_arm_armor_id = p.equipped_leg_armor_id = p.equipped_accessory_id = QV_OBJECT_NONE;
  return state;
}

QvMapSavedFloor visited_floor_record() {
  QvMapSavedFloor record;
  std::memset(&record, 0, sizeof record);
  record.records[0] = 1;
  // Marks the first byte of eight 7-byte entries, at offsets 1, 8 and so on up to 50.
  for (int talker = 0; talker < 8; ++talker) record.records[1 + 7 * talker] = 255;
  std::uint8_t* objects = record.records + 58;
  // Counted from offset 58, these 30 slots are bytes 218 to 247 of the record.
  for (int slot = 160; slot < 190; ++slot) objects[slot] = 255;
  return record;
}

std::vector<std::uint8_t> card_image(std::vector<std::pair<int, SavedGameState>> games) {
  std::vector<std::uint8_t> image(QV_CARD_BYTES, 0);
  image[0] = 'S';
  image[1] = 'C';
  image[2] = 0x13;
  image[3] = 5;
  std::memcpy(image.data() + 4, card_title, QV_CARD_TITLE_BYTES);
  for (auto& [slot, state] : games) card_store(image.data(), slot, state);
  return image;
}

std::string earlier_save_file(SavedGameState state) {
  std::vector<std::uint8_t> payload(QV_SAVE_COMPACT_RECORD_BYTES);
  SaveCodec codec = save_codec_make(payload.data(), 0, payload.size(), QV_SAVE_DIRECTION_WRITE,
                                    QV_SAVE_LAYOUT_COMPACT);
  // Fills the payload through the codec, so it must come before the checksum is taken.
  save_state_fields(codec, state);
  std::uint32_t header[3] = {1, static_cast<std::uint32_t>(payload.size()),
                             static_cast<std::uint32_t>(crc32(0L, payload.data(), payload.size()))};
  std::string file = "QVJPSAVE";
  // The header's 12 bytes follow the 8 of the magic, so the payload starts at byte 20.
  file.append(reinterpret_cast<const char*>(header), sizeof header);
  file.append(payload.begin(), payload.end());
  return file;
}
}  // namespace qvtest
