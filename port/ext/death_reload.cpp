// port/ext/death_reload.cpp: reload after death: which save the player last wrote or loaded.
#include "port/ext/death_reload.h"

namespace qv {
// For now: there is no reload after death, so the slot is not kept.
void death_reload_note_save(int) {}
// For now: the option is never on, so a death starts over.
bool death_reload_last_save() { return false; }
// For now: no save is kept, so there is nothing to forget.
void death_reload_new_game() {}
}  // namespace qv
