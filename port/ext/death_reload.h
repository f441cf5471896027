// port/ext/death_reload.h: reload after death: which save the player last wrote or loaded.
#pragma once

namespace qv {
// Remembers slot 1 to 4 as the last save written or loaded; other values are ignored.
void death_reload_note_save(int slot);
// Reloads the last save after a death when the option asks for it; true when a save was loaded.
bool death_reload_last_save();
void death_reload_new_game();  // a new game forgets the last save
}  // namespace qv
