// port/ext/death_reload.h: reload after death: which save the player last wrote or loaded.
#pragma once

namespace qv {
// Remembers slot 1 to 4 as the last save written or loaded; other values are ignored.
void death_reload_note_save(int slot);
}  // namespace qv
