// port/ext/mods/mod_floors.h: the floors that mods add to the game (numbers 6 and above).
#pragma once
#include <cstdint>

namespace qv {
// Whether a mod floor of that number is held with its files, so a save standing on it may load.
bool mod_floor_loadable(std::int32_t floor);
}  // namespace qv
