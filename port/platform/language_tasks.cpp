// port/platform/language_tasks.cpp: background work that adds a language's game files.
#include "port/platform/language_tasks.h"

namespace qv {
// For now: the English tree is never built here; only the release flow makes it.
bool languages_make_english(const std::vector<std::uint8_t>*, std::string& message) {
  message = "English translation data is not included in this build. Japanese remains available.";
  return false;
}
}  // namespace qv
