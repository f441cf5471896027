// src/game/saves/save_import.h: bringing saves of the earlier one-file-per-slot format into the card images.
#pragma once
#include <cstddef>

#include "port/platform/saves/save_storage.h"

// One import: only while card file `card` does not exist; earlier slot k goes under target slot k.
void save_import_earlier(qv::SaveCard card, const int* earlier_slots, const int* target_slots,
                         std::size_t count);
