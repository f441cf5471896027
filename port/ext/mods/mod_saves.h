// port/ext/mods/mod_saves.h: the mods' data saved and loaded with each save slot.
#pragma once
#include <string>
#include <vector>

#include "port/platform/files/language.h"

namespace qv {
// After a save (slot 1 to 5): the mods' content, save tables and list of running mods, then
// their save event.
void mods_game_saved(int slot);
// After a load (slot 1 to 5): the mods' content and save tables, then their load event.
void mods_game_loaded(int slot);
// The lines the load menu shows before loading a slot saved with other mods; empty when none.
std::vector<std::string> mods_save_warning(int slot, Language language);
}  // namespace qv
