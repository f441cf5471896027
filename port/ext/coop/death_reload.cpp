// port/ext/coop/death_reload.cpp: reload after death: which save the player last wrote or loaded.
#include "port/ext/coop/death_reload.h"

#include <cstdio>

#include "port/ext/coop/coop.h"
#include "port/ext/settings/settings_apply.h"
#include "port/platform/host/host.h"
#include "src/game/player/player_update.h"
#include "src/game/saves/save_system.h"

namespace {
std::optional<qv::SaveSlot> s_noted;
qv::SaveSlot s_loading = 0;  // the slot the loader reads; the loader takes no arguments

bool load_noted_slot() {
  if (s_loading == qv::SAVE_SLOT_QUICK) return save_system_quick_read();
  QvSaveSlotSummary summaries[QV_SAVE_SLOTS];
  if (!save_system_read_catalog(summaries)) return false;
  return save_system_read_slot(s_loading) == 1;
}
}  // namespace

namespace qv::ext {
std::optional<SaveSlot> death_reload_slot(const DeathReloadFacts& facts) {
  if (!facts.setting_on || facts.coop_in_play || !facts.noted) return std::nullopt;
  if (*facts.noted < 1 || *facts.noted > SAVE_SLOT_QUICK) return std::nullopt;
  return facts.noted;
}

std::optional<SaveSlot> death_reload_noted() { return s_noted; }

bool death_reload_load(SaveSlot slot) {
  s_loading = slot;
  return player_replace_game(load_noted_slot);
}
}  // namespace qv::ext

namespace qv {
void death_reload_note_save(SaveSlot slot) {
  if (slot >= 1 && slot <= SAVE_SLOT_QUICK) s_noted = slot;
}

void death_reload_new_game() { s_noted.reset(); }

bool death_reload_last_save() {
  const ext::DeathReloadFacts facts{ext::effective_settings()->reload_on_death,
                                    coop_world_in_play(), s_noted};
  const std::optional<SaveSlot> slot = ext::death_reload_slot(facts);
  if (!slot) {
    if (facts.setting_on && !facts.coop_in_play) {
      std::printf("[reload on death] no save made or loaded yet; the game restarts\n");
    }
    return false;
  }
  if (!ext::death_reload_load(*slot)) {
    std::printf("[reload on death] slot %d would not load; the game restarts\n", *slot);
    host_show_message("That save could not be loaded.");
    return false;
  }
  std::printf("[reload on death] reloaded slot %d\n", *slot);
  host_show_message(*slot == SAVE_SLOT_QUICK ? "Reloaded the quick save" : "Reloaded the last save");
  return true;
}
}  // namespace qv
