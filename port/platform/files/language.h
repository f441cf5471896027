// port/platform/files/language.h: the two game languages, their codes and names, and the running one.
#pragma once
#include <cstdint>
#include <string_view>

namespace qv {
enum class Language : std::uint8_t { Japanese = 0, English = 1 };

// True and sets `out` only for exactly "ja" or "en".
bool language_parse(std::string_view text, Language& out);
const char* language_code(Language language);  // "en" for English, "ja" otherwise
const char* language_name(Language language);  // "English v1.0" for English, "Japanese" otherwise

extern Language selected_language;  // the running game's language; Japanese at load
Language game_language();
void game_set_language(Language language);
}  // namespace qv
