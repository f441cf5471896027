// port/ext/death_reload.cpp: reload after death: which save the player last wrote or loaded.
#include "port/ext/death_reload.h"

namespace qv {
// For now: there is no reload after death, so the slot is not kept.
void death_reload_note_save(int) {}
}  // namespace qv
