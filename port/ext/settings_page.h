// port/ext/settings_page.h: the settings pages inside the game's menu, as the settings store sees
// them: whether they hold unsaved edits, and putting those edits back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libquenlor/src/title_menu.h"

#include "port/platform/language.h"

namespace qv {
// The texts (UTF-8) of the root menu's settings entry and of its multiplayer entry.
std::string settings_page_entry_text(Language language);
std::string settings_page_multiplayer_entry_text(Language language);
}  // namespace qv

namespace qv::ext {
bool settings_page_holding();  // the pages hold edits that are not saved yet
void settings_page_abandon();  // puts unsaved edits back

// The title screen's co-op rows: Player, the player's own online display options; Room, the rules
// of a hosted room (any other value counts as Player).
enum class TitleCoopRows : std::uint8_t { Player = 0, Room = 1 };
// One row per option that exists, in page order: label, value text and whether it can change.
std::vector<quenlor::TitleModSetting> title_coop_settings(TitleCoopRows rows, Language language);
// Steps the index-th listed row to its next (delta >= 0) or previous value, with wrap.
void title_coop_setting_step(TitleCoopRows rows, std::size_t index, int delta);
void settings_page_check();    // at start: the pages' labels against the menu font
}  // namespace qv::ext
