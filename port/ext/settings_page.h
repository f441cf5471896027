// port/ext/settings_page.h: the settings pages inside the game's menu, as the settings store sees
// them: whether they hold unsaved edits, and putting those edits back.
#pragma once

namespace qv::ext {
bool settings_page_holding();  // the pages hold edits that are not saved yet
void settings_page_abandon();  // puts unsaved edits back
}  // namespace qv::ext
