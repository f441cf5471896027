// port/platform/disc_tree.h: game-file trees extracted from disc images or prepared from trees.
#pragma once
#include <string>

#include "port/platform/language.h"

namespace qv {
bool disc_extract(const std::string& image, const std::string& folder, Language language);
bool disc_prepare_directory(const std::string& source, const std::string& target, Language language);
}  // namespace qv
