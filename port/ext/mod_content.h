// port/ext/mod_content.h: what the mods add to the game's data: items and their models.
#pragma once
#include <cstdint>

namespace qv {
// The item model file an item is drawn with (mods' items borrow one of the game's).
std::uint8_t extra_item_model(std::uint8_t item);
}  // namespace qv
