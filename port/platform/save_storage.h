// port/platform/save_storage.h: the save folder and atomic save files on disk.
#pragma once
#include <cstdint>

namespace qv {
constexpr int SAVE_CARD_BYTES = 40960;
enum class SaveCard : std::uint8_t { Main = 0, Quick = 1, Aside = 2 };

bool save_storage_start(const char* folder);  // null: the user folder
void save_storage_shutdown();
// Reads a card image into SAVE_CARD_BYTES bytes; 0 done, 1 missing, 2 refused, 3 I/O, 5 not open.
int save_card_read(SaveCard card, std::uint8_t* buffer);
}  // namespace qv
