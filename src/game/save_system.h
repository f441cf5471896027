// src/game/save_system.h: saving and loading games on the memory-card images.
#pragma once
#include <cstdint>

#include "src/game/save_card.h"

extern bool save_catalog_read;
extern std::uint8_t save_catalog_directory[QV_CARD_CATALOG_BYTES];

// Fills the three slot entries from the main card; always true.
bool save_system_read_catalog(QvSaveSlotSummary (&summaries)[QV_SAVE_SLOTS]);
// Keeps the catalog copy of a card image that was just read or written.
void save_system_note_catalog(const std::uint8_t* image);

void save_system_import_earlier();  // trampoline
void qv_game_save_system_import_earlier();
void save_system_reset_module_state();
