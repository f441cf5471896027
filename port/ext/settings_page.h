// port/ext/settings_page.h: the settings pages inside the game's menu, as the settings store sees
// them: whether they hold unsaved edits, and putting those edits back.
#pragma once
#include <string>

#include "port/platform/language.h"

namespace qv {
// The texts (UTF-8) of the root menu's settings entry and of its multiplayer entry.
std::string settings_page_entry_text(Language language);
std::string settings_page_multiplayer_entry_text(Language language);
}  // namespace qv

namespace qv::ext {
bool settings_page_holding();  // the pages hold edits that are not saved yet
void settings_page_abandon();  // puts unsaved edits back
}  // namespace qv::ext
