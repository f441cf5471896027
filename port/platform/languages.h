// port/platform/languages.h: the per-language game-file folders and switching between them.
#pragma once
#include <string>

#include "port/platform/language.h"

namespace qv {
extern Language language_preference;  // the language the settings ask for; English at load

void languages_configure(const std::string& library);
Language languages_add_folder(const std::string& folder);
std::string languages_start(Language language);  // the started language's folder; empty: none
bool language_available(Language language);
std::string language_folder(Language language);
bool language_request(Language language);
bool language_apply_pending();
void language_resources_stop();
}  // namespace qv
