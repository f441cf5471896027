// port/ext/mods.h: how the game drives the mods.
#pragma once
#include <cstdint>

namespace qv::ext {
void mods_between_updates();  // the mods' queued warps and equips and their on_between_updates
}  // namespace qv::ext

namespace qv {
// Raises the map-load event, and the floor-change event when the floor differs from the last one.
void mods_floor_loaded(std::uint8_t floor, std::uint8_t variant);
}  // namespace qv
