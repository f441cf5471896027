// port/ext/mods/mod_saves.cpp: the mods' data saved and loaded with each save slot.
#include "port/ext/mods/mod_saves.h"

#include <cstdio>

#include "libquenlor/src/mods/mod_saved.h"
#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mod_game.h"
#include "port/ext/mods/mod_state.h"
#include "port/ext/mods/mods.h"
#include "port/platform/saves/save_storage.h"

namespace qv {
namespace {
// Writes the mods' tables and the list of running mods beside a save slot, and reads the tables
// back on load. Mod content is saved and loaded first, even when there is no mod host or a co-op
// world is in play, cases in which the mods' own tables are left out. The mods hear of a save or
// load through an event, raised after the files have been dealt with.
constexpr const char* NOT_SAVED = "Mod data was not saved with this game";

// SAVE_NOT_OPEN does not count as a failure, so it prints nothing and shows no notice.
bool write_failed(int result) { return result != SAVE_DONE && result != SAVE_NOT_OPEN; }

// A side file that could not be written must not outlive the save it belonged to, so that a
// later load starts the mods empty rather than with an older game's tables.
void remove_stale(int slot) {
  remove_named(mods_name(slot));
  remove_named(mod_list_name(slot));
}
}  // namespace

void mods_game_saved(int slot) {
  ext::mod_content_save_write(slot);
  quenlor::ModHost* host = ext::mod_host();
  if (!host || coop_world_in_play()) {
    // The notice is only for players who had mods running, while the slot's old side files go in
    // either case.
    const bool mods_ran = host && host->running_count() > 0;
    remove_stale(slot);
    if (mods_ran) ext::mod_game_state().notice = NOT_SAVED;
    return;
  }
  const int tables = save_mods_write(slot, host->save_tables());
  if (write_failed(tables)) std::printf("[mods] cannot save the mods' save data (%d)\n", tables);
  const int list = save_mod_list_write(slot, quenlor::saved_mods_encode(ext::mods_running_list()));
  if (write_failed(list)) std::printf("[mods] cannot save the list of mods (%d)\n", list);
  // One failed file removes both, so a slot never keeps new tables beside an old list.
  if (write_failed(tables) || write_failed(list)) {
    std::fflush(stdout);
    remove_stale(slot);
    ext::mod_game_state().notice = NOT_SAVED;
  }
  // The tables are already written, so what a handler changes now is not in this save.
  quenlor::ModEventValue values[] = {std::int64_t{slot}};
  ext::raise_event("on_save", values);
}

void mods_game_loaded(int slot) {
  ext::mod_content_save_read(slot);
  quenlor::ModHost* host = ext::mod_host();
  if (!host || coop_world_in_play()) return;
  std::string text;
  const int result = save_mods_read(slot, text);
  // Mods start from empty tables on any failure. A missing file is normal for a save made without
  // them and is not reported.
  if (result != SAVE_DONE) {
    text = "{}";
    if (result != SAVE_MISSING && result != SAVE_NOT_OPEN) {
      std::printf("[mods] cannot read the mods' save data (%d); starting empty\n", result);
      std::fflush(stdout);
    }
  }
  // Loaded before the event, so that handlers see this slot's data.
  host->load_save_tables(text);
  quenlor::ModEventValue values[] = {std::int64_t{slot}};
  ext::raise_event("on_load_game", values);
}

// An empty result means no warning is needed. Otherwise the first line is the warning and the
// second the choices.
std::vector<std::string> mods_save_warning(int slot, Language language) {
  if (ext::mods_save_info(slot).differences.empty()) return {};
  if (language == Language::English) return {"THIS SAVE WAS MADE WITH OTHER MODS", "CONFIRM LOADS  BACK CANCELS"};
  return {"べつのかいぞうのセーブです", "けってい ロード  もどる やめる"};
}
}  // namespace qv
