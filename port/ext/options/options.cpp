// port/ext/options/options.cpp: the program's one table of PC options, the page list with the Audio and
// Gameplay pages, option changes by text and the pages as JSON for the agent.
#include "port/ext/options/options.h"

#include <cstdio>
#include <utility>

#include "port/ext/coop/coop.h"
#include "port/ext/presence/discord.h"
#include "port/ext/mods/mod_menu.h"
#include "port/ext/mods/mods.h"
#include "port/ext/options/option_pages.h"
#include "port/ext/options/option_rows.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/settings/settings_choices.h"
#include "port/ext/setup/setup.h"
#include "port/ext/presence/update_notice.h"
#include "port/platform/languages/language_tasks.h"
#include "port/platform/languages/languages.h"

namespace qv::ext {
namespace {
using quenlor::OptionKind;
using quenlor::OptionPage;
using quenlor::OptionRow;
using quenlor::OptionSection;

// Builds the program's option pages and keeps them in one table, which changes by text and the
// JSON listing both go through. Rows work on the shared settings object; what they need beyond it
// they ask of a replaceable set of function pointers at the moment they run. The table is made on
// first use and can later be refilled in place. The mask below is handed to the table's view and
// holds the bits 0x1, 0x2, 0x8 and 0x40 that rows name in needs, but not 0x10.
constexpr unsigned PLATFORM_FEATURES = 0x6F;

// Replaced as a whole by options_use_services. The row callbacks call option_services() each time
// they run instead of keeping a copy, so rows already built follow a replacement without a
// rebuild.
OptionServices s_services = default_option_services();

OptionPage audio_page() {
  Settings& s = settings();
  return {"Audio",
          {{"",
            {number("audio.volume", "Volume", "", s.volume, {0, 100, 1, "%.0f%%"},
                    apply_audio_settings)}}}};
}

OptionPage gameplay_page() {
  Settings& s = settings();
  // Stands in a section of its own that is not passed through classic_locked; otherwise turning
  // the mode on would grey the switch that turns it off.
  OptionRow classic = toggle(
      "gameplay.classic_mode", "Classic mode",
      "Play Qerenvald as it originally shipped: 4:3 at 320x240, 20 fps, polygon wiggle, texture "
      "warping, 15-bit colour with dithering, no added lighting or anti-aliasing, the original "
      "look range, no equipment stats, quick save or bug fixes. Fullscreen, volume, controls, "
      "language and mods are unaffected.",
      s.classic_mode, apply_classic);
  classic.state = [] {
    quenlor::OptionState state;
    if (settings().classic_mode) {
      state.note = "On: as originally shipped. Your own settings are kept for later.";
    }
    return state;
  };

  OptionSection pace{"", {}};
  // Has to stay the first row pushed, because the guest lock below picks it out as rows[0].
  pace.rows.push_back(
      choice("gameplay.tick_rate", "Tick rate",
             "How often the world updates. The console's frame gate allows at most 20 a second, "
             "and the console fell below that wherever a scene took longer to draw; 15 stands for "
             "a typical rate on the console. The game counts updates, not time, so walking, "
             "turning, enemies and timers all slow down or speed up with it; the music does not.",
             s.tick_rate,
             {{30, "30 a second (fast)"},
              {20, "20 a second (the game's limit)"},
              {15, "15 a second (default)"},
              {12, "12 a second (slower)"}},
             apply_tick_rate));
  pace.rows.push_back(toggle(
      "gameplay.auto_use_keys", "Use carried keys on locked doors and chests",
      "Interacting with a lock unlocks it (with the unlock sound) when you carry its key, instead "
      "of having to choose the key from the item menu.",
      s.auto_use_keys, apply_control_settings));
  pace.rows.push_back(toggle(
      "gameplay.reload_on_death", "Reload the last save on death",
      "A death loads the save you last made or loaded, instead of starting a new game. A Dragon "
      "Tree Fruit still revives you at the fountain once it flows. With no save yet, the game "
      "starts over.",
      s.reload_on_death, store_only));
  // Comes after the three pushes so that the classic lock covers them all.
  pace = classic_locked(std::move(pace));
  // Locked twice: the classic lock first, then a guest follows the host's rate.
  pace.rows[0] =
      enabled_if(std::move(pace.rows[0]), [] { return !option_services().coop_follows_host(); });

  std::vector<std::pair<double, std::string>> speeds = {{enemy_turn_automatic, "Automatic"},
                                                        {1.0, "x1 (original)"}};
  // Counts in quarters, which a double holds exactly, so a value read back equals its choice with
  // no rounding drift. n = 5 gives 1.25, labelled "x1.25", and n = 16 gives 4.00; x1 is already in
  // the list, so the loop starts above it.
  for (int n = 5; n <= 16; ++n) {
    char label[16];
    std::snprintf(label, sizeof label, "x%.2f", n * 0.25);
    speeds.emplace_back(n * 0.25, label);
  }
  OptionSection enemies{
      "Enemies",
      {combined<double>(
          "gameplay.enemy_turn_speed", "Enemy turn speed",
          "How fast an enemy turns while it chases you or backs away from you; its wandering "
          "keeps the game's pace. The fights were built on the D-pad's turn. Automatic: enemies "
          "keep up with how fast you can turn with what you last turned with: the D-pad and keys "
          "as the original, a stick by its turn speed and acceleration, the mouse or a touch drag "
          "at x3. Above x1 a chasing enemy also aims at where you are every update; the original "
          "re-aimed on about one update in eight.",
          std::move(speeds), enemy_turn_choice, set_enemy_turn_choice, apply_control_settings)}};

  return {"Gameplay",
          {{"", {std::move(classic)}}, std::move(pace), classic_locked(std::move(enemies))}};
}
}  // namespace

// VSync is applied by apply_display_settings and depends on the rate, since an unlimited one turns
// it off, so a new rate needs that call as well as the render one.
void apply_frame_rate() {
  apply_render_settings();
  apply_display_settings();
}

// Classic mode changes both the picture and the controls, so both are applied here before the coop
// room is told.
void apply_classic() {
  apply_render_settings();
  apply_control_settings();
  option_services().coop_room_settings_changed();
}

// The room is told as well because guests follow the host's rate.
void apply_tick_rate() {
  apply_control_settings();
  option_services().coop_room_settings_changed();
}

// The initialisers are positional and must keep the field order of OptionServices. Several fields
// share a signature, such as coop_hosting and discord_forced, so two swapped entries would still
// compile.
OptionServices default_option_services() {
  return {coop_hosting,       coop_follows_host,          coop_guest_name,
          coop_send_away,     coop_room_settings_changed, discord_forced,
          discord_enabled,    update_notice_setting_note, setup_run,
          language_available, language_requested,         game_language,
          language_request,   language_task_state,        language_task_download_english,
          language_task_clear};
}

const OptionServices& option_services() { return s_services; }
void options_use_services(const OptionServices& services) { s_services = services; }

std::vector<OptionPage> all_pages() {
  std::vector<OptionPage> pages;
  pages.push_back(display_page());
  pages.push_back(audio_page());
  pages.push_back(controls_page());
  pages.push_back(gameplay_page());
  pages.push_back(language_page());
  pages.push_back(interface_page());
  pages.push_back(multiplayer_page());
  pages.push_back(mod_menu_options_page());
  return pages;
}

// The pages are built on the first call, not at program start, and later calls return the same
// object.
quenlor::OptionTable& options() {
  static quenlor::OptionTable table(all_pages());
  return table;
}

// Builds the new table completely, then moves it into the existing object, so a reference from
// options() stays good while a row pointer from an earlier find() must not be kept. The setup is
// told last, when the new rows are in place.
void options_rebuild() {
  quenlor::OptionTable fresh(all_pages());
  options() = std::move(fresh);
  setup_options_rebuilt();
}

unsigned platform_features() { return PLATFORM_FEATURES; }

std::string option_change(std::string_view id, std::string_view text) {
  quenlor::OptionTable& table = options();
  const OptionRow* row = table.find(id);
  if (row == nullptr) return "no such option";
  if (row->kind == OptionKind::action) {
    // An action takes no value. Any text is refused before run() is tried, with the same reason as
    // a press the table turns down.
    if (!text.empty() || !table.run(id)) return "cannot press it now";
    return {};
  }
  // The text is checked against the row first, so a bad value never reaches the setter and the
  // caller can tell it from a good value that the table refuses to set.
  const std::optional<quenlor::OptionValue> value = quenlor::option_value_from_text(*row, text);
  if (!value) return "not a value it takes";
  if (!table.set(id, *value)) return "cannot change it now";
  return {};
}

std::string options_json() {
  const std::vector<quenlor::OptionPageView> pages = options().view(platform_features());
  return quenlor::options_json(pages);
}
}  // namespace qv::ext
