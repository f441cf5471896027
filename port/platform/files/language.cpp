// port/platform/files/language.cpp: the two game languages, their codes and names, and the running one.
#include "port/platform/files/language.h"

namespace qv {
Language selected_language = Language::Japanese;

bool language_parse(std::string_view text, Language& out) {
  if (text == "ja") {
    out = Language::Japanese;
    return true;
  }
  if (text == "en") {
    out = Language::English;
    return true;
  }
  return false;
}

const char* language_code(Language language) {
  return language == Language::English ? "en" : "ja";
}

const char* language_name(Language language) {
  return language == Language::English ? "English v1.0" : "Japanese";
}

Language game_language() { return selected_language; }
void game_set_language(Language language) { selected_language = language; }
}  // namespace qv
