// src/game/saves/save_system.cpp: saving and loading games on the memory-card images.
#include "src/game/saves/save_system.h"

#include <cstdio>
#include <cstring>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/death_reload.h"
#include "port/ext/mods/mod_saves.h"
#include "port/platform/host/automap.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"
#include "src/game/saves/save_import.h"
#include "src/lib/restore_initial_value.h"

// Saves and loads whole games on card files: the main card with its three menu slots, and the
// quick and aside cards, which use record slot 1. A save goes from the running game through the
// checks into a freshly read image and back to disk; a load decodes and checks a record before
// save_state_apply touches the game. Reading the catalog keeps a copy of the card's directory and
// summaries, and a slot load is refused when the card no longer matches it. The co-op functions
// send parts of the same state as compact bytes.
bool save_catalog_read = false;
int save_system_quick_read_result = qv::SAVE_MISSING;
std::uint8_t save_catalog_directory[QV_CARD_CATALOG_BYTES];
static char save_write_refusal[96];

// One image per operation, so a catalog read never disturbs a slot operation's image.
static std::uint8_t catalog_image[QV_CARD_BYTES];
static std::uint8_t slot_read_image[QV_CARD_BYTES];
static std::uint8_t slot_write_image[QV_CARD_BYTES];
static std::uint8_t state_write_image[QV_CARD_BYTES];
static std::uint8_t quick_read_image[QV_CARD_BYTES];
static std::uint8_t aside_read_image[QV_CARD_BYTES];

// True means the image was asked for and did not load; no image to show counts as false. Number
// 103 asks for "TIM/M103.", which fits the 16-byte name with its NUL.
bool menu_load_message_image(int n) {
  if (n == QV_MESSAGE_IMAGE_NONE) return false;
  char name[16];
  std::snprintf(name, sizeof name, "TIM/M%03d.", n);
  return menu_load_image(name) != QV_RESOURCE_LOADED;
}

void save_system_note_catalog(const std::uint8_t* image) {
  // Bytes 512 to 639 of the image, which end where the first record starts. They are what
  // save_system_read_slot compares.
  std::memcpy(save_catalog_directory, image + QV_CARD_DIRECTORY, QV_CARD_CATALOG_BYTES);
  save_catalog_read = true;
}

bool save_system_read_catalog(QvSaveSlotSummary (&summaries)[QV_SAVE_SLOTS]) {
  std::memset(summaries, 0, sizeof summaries);
  // Stays false when the card is missing or unreadable, so slot loads are turned away until a
  // catalog is noted again.
  save_catalog_read = false;
  const int result = qv::save_card_read(qv::SaveCard::Main, catalog_image);
  // No card is not an error: the zeroed summaries already say QV_SAVE_SLOT_EMPTY.
  if (result == qv::SAVE_MISSING) return true;
  if (result != qv::SAVE_DONE) {
    for (QvSaveSlotSummary& entry : summaries) {
      entry.status =
          result == qv::SAVE_REFUSED ? QV_SAVE_SLOT_UNREADABLE : QV_SAVE_SLOT_FILE_UNREADABLE;
    }
    std::fprintf(stderr, "The save file cannot be read (%d)\n", result);
    return true;
  }
  // Copied before card_catalog receives the image through a non-const pointer, so the copy holds
  // the bytes as they were read.
  save_system_note_catalog(catalog_image);
  card_catalog(catalog_image, summaries);
  return true;
}

// Reads the card, changes one slot and writes the whole image back, which keeps the other slots.
// Returns qv::SAVE_DONE or the code of the step that failed.
int save_write_state(qv::SaveCard card, int slot) {
  SavedGameState state;
  save_state_from_game(state);
  // Cleared first, so a later disk failure does not show the reason of an earlier refusal.
  save_write_refusal[0] = 0;
  if (const char* fault = save_state_fault(state)) {
    // The fault text lasts until the next check, so it is copied, cut to 95 characters if longer.
    std::snprintf(save_write_refusal, sizeof save_write_refusal, "%s", fault);
    std::fprintf(stderr, "The game cannot be saved: %s\n", fault);
    return qv::SAVE_REFUSED;
  }
  const int read = qv::save_card_read(card, state_write_image);
  if (read == qv::SAVE_MISSING) {
    card_initialize(state_write_image);
  } else if (read != qv::SAVE_DONE) {
    // A card that exists but cannot be read is left alone; starting a new image here would wipe
    // its other slots.
    return read;
  }
  if (!card_store(state_write_image, slot, state)) return qv::SAVE_REFUSED;
  return qv::save_card_write(card, state_write_image);
}

// Empty unless the last write was turned down by the state checks; a refusal from card_store
// leaves no text here.
const char* save_system_write_refusal() { return save_write_refusal; }

// Reads the record filed under `slot` of a card into `state`: 0, or the failure code (1 for no
// file or no record, 2 for a record that does not decode or fails the checks).
static int save_read_card_state(qv::SaveCard card, std::uint8_t* image, int slot,
                                SavedGameState& state) {
  // card_decode expects a zeroed state, and the stock entries a record does not carry keep these
  // zeros.
  std::memset(&state, 0, sizeof state);
  const int read = qv::save_card_read(card, image);
  if (read != qv::SAVE_DONE) return read;
  const int record = card_find_record(image, slot);
  if (record < 0) return qv::SAVE_MISSING;
  // The checks run on a fully decoded state, and a failure of either leaves the running game as it
  // was.
  if (!card_decode(image, record, state) || !save_state_valid(state)) return qv::SAVE_REFUSED;
  return qv::SAVE_DONE;
}

int save_system_read_slot(int slot) {
  // Stands for a slot outside 1 to 3 and for a co-op world in play, both of which skip the read
  // and end with message 112.
  int failure = qv::SAVE_REFUSED;
  if (slot >= 1 && slot <= QV_SAVE_SLOTS && !qv::coop_world_in_play()) {
    SavedGameState state;
    failure = save_read_card_state(qv::SaveCard::Main, slot_read_image, slot, state);
    if (failure == qv::SAVE_DONE) {
      // The player chose from what the menu showed, so the 128 catalog bytes must be identical,
      // and a catalog must have been read at all.
      if (!save_catalog_read ||
          std::memcmp(save_catalog_directory, slot_read_image + QV_CARD_DIRECTORY,
                      QV_CARD_CATALOG_BYTES) != 0) {
        menu_load_message_image(103);  // the save file changed since the menu showed it
        return 0;
      }
      // The game state goes in first; the automap, the death reload and the mods are told once the
      // load can no longer fail.
      save_state_apply(state);
      qv::automap_load(slot);
      qv::death_reload_note_save(slot);
      qv::mods_game_loaded(slot);
      return 1;
    }
  }
  std::fprintf(stderr, "%s save failed (%d)\n", "Read", failure);
  menu_load_message_image(failure == qv::SAVE_MISSING ? 111 : 112);
  return 0;
}

// Returns 1 when saved, 3 when the disk is full and 0 for other failures.
int save_system_write_slot(int slot) {
  if (slot < 1 || slot > QV_SAVE_SLOTS) {
    std::fprintf(stderr, "%s save failed (%d)\n", "Write", qv::SAVE_REFUSED);
    menu_load_message_image(107);
    return 0;
  }
  const int result = save_write_state(qv::SaveCard::Main, slot);
  if (result != qv::SAVE_DONE) {
    std::fprintf(stderr, "%s save failed (%d)\n", "Write", result);
    menu_load_message_image(result == qv::SAVE_DISK_FULL ? 102 : 107);
    return result == qv::SAVE_DISK_FULL ? 3 : 0;
  }
  // Read back so that a load right after the save matches the catalog; a failed read-back
  // leaves the catalog as it was and the save still counts.
  if (qv::save_card_read(qv::SaveCard::Main, slot_write_image) == qv::SAVE_DONE) {
    save_system_note_catalog(slot_write_image);
  }
  qv::automap_save(slot);
  qv::death_reload_note_save(slot);
  qv::mods_game_saved(slot);
  return 1;
}

// The quick card files its game under slot 1, while the automap, death reload and mods know it as
// SAVE_SLOT_QUICK, so it does not collide with menu slot 1.
bool qv_game_save_system_quick_write() {
  const int result = save_write_state(qv::SaveCard::Quick, 1);
  if (result != qv::SAVE_DONE) {
    std::printf("[quicksave] save failed (%d)\n", result);
    return false;
  }
  qv::automap_save(qv::SAVE_SLOT_QUICK);
  qv::death_reload_note_save(qv::SAVE_SLOT_QUICK);
  qv::mods_game_saved(qv::SAVE_SLOT_QUICK);
  return true;
}

bool qv_game_save_system_quick_read() {
  SavedGameState state;
  const int result = save_read_card_state(qv::SaveCard::Quick, quick_read_image, 1, state);
  // Kept for failures too, so others can tell a missing quick save from an unreadable one.
  save_system_quick_read_result = result;
  if (result == qv::SAVE_MISSING) {
    std::printf("[quicksave] no quick save yet (press F2)\n");
    return false;
  }
  if (result != qv::SAVE_DONE) {
    std::printf("[quicksave] load failed (%d)\n", result);
    return false;
  }
  save_state_apply(state);
  qv::automap_load(qv::SAVE_SLOT_QUICK);
  qv::death_reload_note_save(qv::SAVE_SLOT_QUICK);
  qv::mods_game_loaded(qv::SAVE_SLOT_QUICK);
  return true;
}

// Unlike the other writes, this does not call death_reload_note_save, so the game set aside does
// not become the save noted there. The matching read leaves it out as well.
bool qv_game_save_system_aside_write() {
  const int result = save_write_state(qv::SaveCard::Aside, 1);
  if (result != qv::SAVE_DONE) {
    std::printf("[coop] cannot set this game aside (%d)\n", result);
    return false;
  }
  qv::automap_save(qv::SAVE_SLOT_ASIDE);
  qv::mods_game_saved(qv::SAVE_SLOT_ASIDE);
  return true;
}

bool qv_game_save_system_aside_read() {
  SavedGameState state;
  const int result = save_read_card_state(qv::SaveCard::Aside, aside_read_image, 1, state);
  if (result != qv::SAVE_DONE) {
    std::printf("[coop] cannot put the game set aside back (%d)\n", result);
    return false;
  }
  save_state_apply(state);
  qv::automap_load(qv::SAVE_SLOT_ASIDE);
  qv::mods_game_loaded(qv::SAVE_SLOT_ASIDE);
  return true;
}

// Used for both encoding and decoding, so the two sides must agree on this order. It comes to 180
// player bytes and 24 learned flags, 204 in all.
static void coop_character_fields(SaveCodec& codec, SavedGameState& state) {
  save_player_fields(codec, state.player);
  for (std::uint8_t& flag : state.learned_magic) save_byte(codec, flag);
}

static void coop_world_fields(SaveCodec& codec, SavedGameState& state) {
  save_world_fields(codec, state.world);
  // The first shop sends the 80 entries a save carries, the second its whole bank. The player's
  // own bank is not sent here; save_system_coop_apply takes it from pack.
  for (int i = 0; i < QV_SAVE_STOCK_CARRIED; ++i)
    save_byte(codec, state.stock[QV_ITEM_STOCK_FIRST_SHOP][i]);
  for (std::uint8_t& count : state.stock[QV_ITEM_STOCK_SECOND_SHOP]) save_byte(codec, count);
}

static std::vector<std::uint8_t> coop_encode(void (*fields)(SaveCodec&, SavedGameState&)) {
  SavedGameState state;
  save_state_from_game(state);
  // Working room larger than the parts need; the vector is cut to the bytes used. Should it run
  // out, the result is empty rather than truncated.
  std::vector<std::uint8_t> bytes(16384, 0);
  SaveCodec codec = save_codec_make(bytes.data(), 0, bytes.size(), QV_SAVE_DIRECTION_WRITE,
                                    QV_SAVE_LAYOUT_COMPACT);
  fields(codec, state);
  if (!codec.ok) return {};
  bytes.resize(codec.position);
  return bytes;
}

std::vector<std::uint8_t> save_system_coop_character() {
  return coop_encode(coop_character_fields);
}
std::vector<std::uint8_t> save_system_coop_world() { return coop_encode(coop_world_fields); }

// Decodes `bytes` over `state`; true when the codec stayed ok and used every byte.
static bool coop_decode(std::span<const std::uint8_t> bytes, SavedGameState& state,
                        void (*fields)(SaveCodec&, SavedGameState&)) {
  // The codec takes a writable buffer even for reading, so the caller's const bytes are copied.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  SaveCodec codec =
      save_codec_make(copy.data(), 0, copy.size(), QV_SAVE_DIRECTION_READ, QV_SAVE_LAYOUT_COMPACT);
  fields(codec, state);
  return codec.ok && codec.position == copy.size();
}

bool save_system_coop_character_valid(std::span<const std::uint8_t> character) {
  SavedGameState state;
  // Starting from the running game fills in the world and stock the character bytes lack, so the
  // checks see a complete state. The game itself is not changed.
  save_state_from_game(state);
  return coop_decode(character, state, coop_character_fields) && save_state_valid(state);
}

bool save_system_coop_apply(std::span<const std::uint8_t> character,
                            std::span<const std::uint8_t> world,
                            const std::uint8_t (&pack)[QV_COOP_PACK_BYTES], std::uint32_t gold) {
  SavedGameState state;
  // The changes are gathered in this copy and applied at the very end, so a false return leaves
  // the running game untouched.
  save_state_from_game(state);
  if (!coop_decode(character, state, coop_character_fields)) return false;
  if (!coop_decode(world, state, coop_world_fields)) return false;
  // These follow the decoding because they must win: gold replaces the amount in the character
  // bytes. pack is a reference to an array, so sizeof gives its full length, not that of a
  // pointer.
  std::memcpy(state.stock[QV_ITEM_STOCK_PLAYER], pack, sizeof pack);
  state.player.gold = gold;
  if (!save_state_valid(state)) return false;
  save_state_apply(state);
  return true;
}

void qv_game_save_system_import_earlier() {
  static const int menu_slots[] = {1, 2, 3};
  static const int quick_slot[] = {qv::SAVE_SLOT_QUICK};
  static const int card_slot[] = {1};
  save_import_earlier(qv::SaveCard::Main, menu_slots, menu_slots, 3);
  // The earlier quick save had a slot number of its own; on the quick card it becomes slot 1,
  // where the quick read looks for it.
  save_import_earlier(qv::SaveCard::Quick, quick_slot, card_slot, 1);
}

// The catalog copy is left as it is: it describes the card on disk, which outlives a play
// session, so a load chosen on the title screen after a save in an earlier session matches it.
void save_system_reset_module_state() {
  qv::restore_initial_value(talk_image_path_template);
  qv::restore_initial_value(save_system_quick_read_result);
  qv::restore_initial_value(save_write_refusal);
}
