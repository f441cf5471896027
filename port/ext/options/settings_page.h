// port/ext/options/settings_page.h: the port's settings as pages inside the game's own menu, in English or
// Japanese: opening, moving, stepping, keeping or putting back edits, the start-up text check, and
// the title screen's co-op rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libquenlor/src/title/title_menu.h"
#include "port/ext/settings/options_table.h"

#include "port/platform/files/language.h"

namespace qv {
// Which pages to open: Port the settings pages (and one per mod with menu rows), Multiplayer the
// player's online options and, while hosting, the room's. Any other value counts as Port.
enum class SettingsPages : std::uint8_t { Port = 0, Multiplayer = 1 };

struct SettingsPageRow {
  std::string label;
  std::string value;  // empty: the row shows no value
  bool enabled = false;   // the row can be stepped now
  bool selected = false;  // the cursor row
};

// What the game's menu draws for the current page.
struct SettingsPageView {
  std::string title;
  std::int32_t page = 1;  // counted from 1
  std::int32_t pages = 1;
  std::vector<SettingsPageRow> rows;
};

// Main thread only. The functions that need the pages build them first when they do not exist yet.
void settings_page_open(SettingsPages set);
void settings_page_move_row(int delta);
void settings_page_move_page(int delta);
void settings_page_select_row(int index);  // a negative index is ignored
// Steps the selected row (an action runs forwards only, after unsaved edits are put back); true
// when something changed or ran.
bool settings_page_step(int delta);
bool settings_page_changed();  // the pages hold edits not yet kept
void settings_page_save();
void settings_page_discard();  // puts the edits back, both stick sensitivities included
SettingsPageView settings_page_view(Language language);

// The texts (UTF-8) of the root menu's settings entry, its multiplayer entry, and the question's
// keep and put-back rows.
std::string settings_page_entry_text(Language language);
std::string settings_page_multiplayer_entry_text(Language language);
std::string settings_page_save_text(Language language);
std::string settings_page_discard_text(Language language);
}  // namespace qv

namespace qv::ext {
bool settings_page_holding();  // the pages hold edits that are not saved yet
void settings_page_abandon();  // at shutdown: puts unsaved edits back
void settings_page_forget();  // drops the pages and the set last opened (tests)

// The title screen's co-op rows: Player, the player's own online display options; Room, the rules
// of a hosted room (any other value counts as Player).
enum class TitleCoopRows : std::uint8_t { Player = 0, Room = 1 };
// One row per option that exists, in page order: label, value text and whether it can change.
std::vector<quenlor::TitleModSetting> title_coop_settings(TitleCoopRows rows, Language language);
// Steps the index-th listed row to its next (delta >= 0) or previous value, with wrap.
void title_coop_setting_step(TitleCoopRows rows, std::size_t index, int delta);
}  // namespace qv::ext
