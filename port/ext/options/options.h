// port/ext/options/options.h: the program's one table of PC options, the platform's features, option
// changes by text and the pages as JSON for the agent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/options/option_table.h"
#include "port/ext/settings/options_table.h"
#include "port/platform/files/language.h"

namespace qv::ext {
// What the option rows ask of the rest of the program; tests put in their own.
struct OptionServices {
  bool (*coop_hosting)();
  bool (*coop_follows_host)();
  std::string (*coop_guest_name)(std::size_t slot);
  void (*coop_send_away)(std::size_t slot);
  void (*coop_room_settings_changed)();
  bool (*discord_forced)();
  bool (*discord_enabled)();
  std::string (*update_note)();
  void (*setup_run)();
  bool (*language_available)(Language language);
  Language (*language_requested)();
  Language (*game_language)();
  bool (*language_request)(Language language);
  std::uint8_t (*language_task_state)(std::string* message);
  void (*language_task_download_english)();
  void (*language_task_clear)();
};
OptionServices default_option_services();
const OptionServices& option_services();
void options_use_services(const OptionServices& services);

// Sets (or with an empty text runs) one option from text; empty on success, else the reason.
std::string option_change(std::string_view id, std::string_view text);
std::string options_json();  // the pages this platform shows, with their values
}  // namespace qv::ext
