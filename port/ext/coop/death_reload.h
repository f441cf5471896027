// port/ext/coop/death_reload.h: reload after death: which save the player last wrote or loaded.
#pragma once
#include <optional>

#include "port/platform/saves/save_storage.h"

namespace qv::ext {
// What decides whether a death reloads a save.
struct DeathReloadFacts {
  bool setting_on = false;
  bool coop_in_play = false;
  std::optional<SaveSlot> noted;
};
// The slot a death reloads: the noted slot 1 to 4 when the setting is on outside co-op, else none.
std::optional<SaveSlot> death_reload_slot(const DeathReloadFacts& facts);
std::optional<SaveSlot> death_reload_noted();
// Loads slot 1 to 4 or the quick save into the running game; true when it loaded.
bool death_reload_load(SaveSlot slot);
}  // namespace qv::ext

namespace qv {
// Remembers slot 1 to 4 as the last save written or loaded; other values are ignored.
void death_reload_note_save(SaveSlot slot);
// Reloads the last save after a death when the option asks for it; true when a save was loaded.
bool death_reload_last_save();
void death_reload_new_game();  // a new game forgets the last save
}  // namespace qv
