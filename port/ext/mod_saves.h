// port/ext/mod_saves.h: the mods' data saved and loaded with each save slot.
#pragma once

namespace qv {
// After a save (slot 1 to 5): the mods' content, save tables and list of running mods.
void mods_game_saved(int slot);
// After a load (slot 1 to 5): the mods' content and save tables, then their load event.
void mods_game_loaded(int slot);
}  // namespace qv
