// port/ext/mod_saves.cpp: the mods' data saved and loaded with each save slot.
#include "port/ext/mod_saves.h"

namespace qv {
// For now: no mods run, so they have nothing to save with a slot.
void mods_game_saved(int) {}
// For now: no mods run, so they have nothing to load with a slot.
void mods_game_loaded(int) {}
}  // namespace qv
