// src/game/save_system.cpp: saving and loading games on the memory-card images.
#include "src/game/save_system.h"

#include <cstdio>
#include <cstring>

#include "port/platform/save_storage.h"
#include "src/game/save_import.h"

bool save_catalog_read = false;
std::uint8_t save_catalog_directory[QV_CARD_CATALOG_BYTES];
static std::uint8_t catalog_image[QV_CARD_BYTES];

void save_system_note_catalog(const std::uint8_t* image) {
  std::memcpy(save_catalog_directory, image + QV_CARD_DIRECTORY, QV_CARD_CATALOG_BYTES);
  save_catalog_read = true;
}

bool save_system_read_catalog(QvSaveSlotSummary (&summaries)[QV_SAVE_SLOTS]) {
  std::memset(summaries, 0, sizeof summaries);
  save_catalog_read = false;
  const int result = qv::save_card_read(qv::SaveCard::Main, catalog_image);
  if (result == qv::SAVE_MISSING) return true;
  if (result != qv::SAVE_DONE) {
    for (QvSaveSlotSummary& entry : summaries) {
      entry.status = result == qv::SAVE_REFUSED ? QV_SAVE_SLOT_UNREADABLE : QV_SAVE_SLOT_FILE_UNREADABLE;
    }
    std::fprintf(stderr, "The save file cannot be read (%d)\n", result);
    return true;
  }
  save_system_note_catalog(catalog_image);
  card_catalog(catalog_image, summaries);
  return true;
}

void qv_game_save_system_import_earlier() {
  static const int menu_slots[] = {1, 2, 3};
  static const int quick_slot[] = {qv::SAVE_SLOT_QUICK};
  static const int card_slot[] = {1};
  save_import_earlier(qv::SaveCard::Main, menu_slots, menu_slots, 3);
  save_import_earlier(qv::SaveCard::Quick, quick_slot, card_slot, 1);
}

// The catalog copy is left as it is: it describes the card on disk, which outlives a play
// session, so a load chosen on the title screen after a save in an earlier session matches it.
void save_system_reset_module_state() {}
