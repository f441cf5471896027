// port/ext/mods/mod_halt.cpp: the game's fatal stops that mods may have led it to: the mods that
// did are stopped, and play goes on from the last save instead of the program ending.
#include "port/ext/mods/mod_halt.h"

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "libquenlor/src/printable_text.h"
#include "port/ext/coop/death_reload.h"
#include "port/ext/mods/mod_state.h"
#include "port/platform/host/host.h"
#include "port/platform/saves/save_storage.h"

namespace qv::ext {
namespace {
// How the running session began: as any session, from a save after a halt, or anew after one.
enum class AfterHalt : std::uint8_t { none, from_save, anew };

bool s_in_play = false;
std::thread::id s_game_thread;
AfterHalt s_after_halt = AfterHalt::none;
std::optional<SaveSlot> s_reload;  // the save the session started after a halt goes on from

std::string stopped_list(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ", ") + id;
  return text.empty() ? "no mod" : text;
}

void go_on_after(const std::string& message) {
  const std::string shown = quenlor::printable_text(message);
  quenlor::ModHost* host = mod_host();
  const std::vector<std::string> stopped =
      host ? host->stop_for_fatal(message) : std::vector<std::string>{};
  game_session_abandon();
  // A save made while mods were changing the game may hold what stopped it: when a session that
  // went on from one stops again with no replacement to blame, the next one starts anew.
  const bool from_save = !(s_after_halt == AfterHalt::from_save && stopped.empty());
  s_reload = from_save ? death_reload_noted() : std::nullopt;
  s_after_halt = s_reload ? AfterHalt::from_save : AfterHalt::anew;
  if (s_reload) {
    std::printf(
        "[mods] the game stopped (%s) after mods changed its course; stopped %s, going on from "
        "save slot %d\n",
        shown.c_str(), stopped_list(stopped).c_str(), *s_reload);
  } else {
    std::printf(
        "[mods] the game stopped (%s) after mods changed its course; stopped %s, going on with a "
        "new game\n",
        shown.c_str(), stopped_list(stopped).c_str());
  }
  std::fflush(stdout);
}
}  // namespace

GameResult play_with_halts() {
  s_game_thread = std::this_thread::get_id();
  for (;;) {
    s_in_play = true;
    try {
      const GameResult result = game_play();
      s_in_play = false;
      s_after_halt = AfterHalt::none;
      s_reload.reset();
      return result;
    } catch (const quenlor::GameHalt& halt) {
      s_in_play = false;
      go_on_after(halt.message);
    }
  }
}

void halt_if_mods_may_be_at_fault(const char* message) {
  if (!s_in_play || std::this_thread::get_id() != s_game_thread) return;
  const quenlor::ModHost* host = mod_host();
  const bool mods = host && host->fatal_may_come_from_mods();
  if (!mods && s_after_halt != AfterHalt::from_save) return;
  throw quenlor::GameHalt{message};
}

void halt_between_updates() {
  const std::optional<SaveSlot> slot = std::exchange(s_reload, std::nullopt);
  if (!slot) return;
  if (death_reload_load(*slot)) {
    std::printf("[mods] reloaded save slot %d\n", *slot);
    host_show_message(*slot == SAVE_SLOT_QUICK ? "Reloaded the quick save"
                                               : "Reloaded the last save");
  } else {
    std::printf("[mods] save slot %d would not load; the new game goes on\n", *slot);
    s_after_halt = AfterHalt::anew;
  }
  std::fflush(stdout);
}
}  // namespace qv::ext
