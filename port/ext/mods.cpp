// port/ext/mods.cpp: how the game drives the mods.
#include "port/ext/mods.h"

namespace qv::ext {
// For now: no mods run, so nothing is queued between updates.
void mods_between_updates() {}
}  // namespace qv::ext

namespace qv {
// For now: no mods run, so no mod hears of a floor load.
void mods_floor_loaded(std::uint8_t, std::uint8_t) {}
}  // namespace qv
