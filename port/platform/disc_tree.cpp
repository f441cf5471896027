// port/platform/disc_tree.cpp: game-file trees extracted from disc images or prepared from trees.
#include "port/platform/disc_tree.h"

#include <cstdio>

namespace qv {
// For now: disc images cannot be read.
bool disc_extract(const std::string& image, const std::string&, Language) {
  std::fprintf(stderr, "Cannot read the disc image %s.\n", image.c_str());
  return false;
}
// For now: trees cannot be verified.
bool disc_prepare_directory(const std::string& source, const std::string&, Language) {
  std::fprintf(stderr, "Cannot verify the game files in %s.\n", source.c_str());
  return false;
}
}  // namespace qv
