// port/ext/settings_page.cpp: the settings pages inside the game's menu, as the settings store sees
// them: whether they hold unsaved edits, and putting those edits back.
#include "port/ext/settings_page.h"

namespace qv {
// For now: fixed entry texts; the pages that build them come with the settings pages.
std::string settings_page_entry_text(Language language) {
  return language == Language::English ? "SETTINGS" : "せってい";
}
std::string settings_page_multiplayer_entry_text(Language language) {
  return language == Language::English ? "MULTIPLAYER" : "マルチプレイ";
}
}  // namespace qv

namespace qv::ext {
// For now: there are no settings pages in the game's menu, so they never hold edits.
bool settings_page_holding() { return false; }
// For now: there are no edits to put back.
void settings_page_abandon() {}
}  // namespace qv::ext
