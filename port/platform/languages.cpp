// port/platform/languages.cpp: the per-language game-file folders and switching between them.
#include "port/platform/languages.h"

namespace qv {
Language language_preference = Language::English;

namespace {
std::string s_folders[2];
}  // namespace

// For now: the library's trees are not looked at.
void languages_configure(const std::string&) {}
// For now: every folder is taken as English.
Language languages_add_folder(const std::string& folder) {
  s_folders[1] = folder;
  return Language::English;
}
// For now: the asked language's folder, else the other's.
std::string languages_start(Language language) {
  const int asked = static_cast<int>(language);
  const int started = s_folders[asked].empty() ? 1 - asked : asked;
  if (s_folders[started].empty()) return {};
  game_set_language(static_cast<Language>(started));
  return s_folders[started];
}
bool language_available(Language language) { return !s_folders[static_cast<int>(language)].empty(); }
std::string language_folder(Language language) { return s_folders[static_cast<int>(language)]; }
// For now: requests are refused; the language never switches.
bool language_request(Language) { return false; }
// For now: nothing is ever pending.
bool language_apply_pending() { return false; }
// For now: there are no temporary roots to remove.
void language_resources_stop() {}
}  // namespace qv
