// src/game/saves/save_import.cpp: bringing saves of the earlier one-file-per-slot format into the card images.
#include "src/game/saves/save_import.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "src/game/saves/save_card.h"

// Brings saves of the earlier format into a card image that does not exist yet.
// save_import_earlier reads each earlier file, has earlier_decode check and unpack it into a
// SavedGameState, stores that in one image in memory, and writes the card once at the end if at
// least one save made it.
static std::uint32_t read_u32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Decodes an earlier file into `state`; false when its header, checksum or payload is wrong.
static bool earlier_decode(std::vector<std::uint8_t>& file, SavedGameState& state) {
  // The size test comes first: the header reads and size() - 20 below rely on at least 20 bytes.
  if (file.size() < 20 || std::memcmp(file.data(), "QVJPSAVE", 8) != 0) return false;
  // The word at 8 must be 1 and the word at 12 the payload length: a file of 8964 bytes must say
  // 8944.
  if (read_u32(file.data() + 8) != 1 || read_u32(file.data() + 12) != file.size() - 20) return false;
  const uLong crc = crc32(0L, file.data() + 20, static_cast<uInt>(file.size() - 20));
  if (static_cast<std::uint32_t>(crc) != read_u32(file.data() + 16)) return false;
  SaveCodec codec = save_codec_make(file.data(), 20, file.size(), QV_SAVE_DIRECTION_READ,
                                    QV_SAVE_LAYOUT_COMPACT);
  save_state_fields(codec, state);
  // Leftover bytes also fail the file, as the compact layout does not check its own length.
  return codec.ok && codec.position == file.size();
}

void save_import_earlier(qv::SaveCard card, const int* earlier_slots, const int* target_slots,
                         std::size_t count) {
  static std::uint8_t image[QV_CARD_BYTES];
  // Any other result, a card that cannot be read included, ends the import, so an existing card is
  // never overwritten.
  if (qv::save_card_read(card, image) != qv::SAVE_MISSING) return;
  unsigned imported = 0;
  bool fresh = false;  // the fresh image is made once a first earlier file is found
  std::vector<std::uint8_t> file;
  for (std::size_t i = 0; i < count; ++i) {
    static SavedGameState state;
    // The state is static and may still hold the previous save, or part of one that failed.
    std::memset(&state, 0, sizeof state);
    if (qv::save_earlier_read(earlier_slots[i], file) != qv::SAVE_DONE) continue;
    if (!fresh) {
      card_initialize(image);
      fresh = true;
    }
    if (earlier_decode(file, state) && card_store(image, target_slots[i], state)) {
      ++imported;
    } else {
      std::printf("An earlier save (slot %u) could not be read and was left as it is\n",
                  static_cast<unsigned>(earlier_slots[i]));
    }
  }
  // Nothing is written, so the card stays missing and a later call tries again.
  if (imported == 0) return;
  const bool written = qv::save_card_write(card, image) == qv::SAVE_DONE;
  std::printf("%s %u earlier save%s into the %s file\n", written ? "Brought" : "Could not bring", imported,
              imported == 1 ? "" : "s", card == qv::SaveCard::Main ? "save" : "quick save");
}
