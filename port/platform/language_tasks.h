// port/platform/language_tasks.h: background work that adds a language's game files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv {
// Builds the English tree from the Japanese one with the patch (null: no patch); false with a
// message for the player when it cannot.
bool languages_make_english(const std::vector<std::uint8_t>* patch, std::string& message);
}  // namespace qv
