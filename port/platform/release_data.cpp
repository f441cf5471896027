// port/platform/release_data.cpp: finding or building the per-language trees on a first run.
#include "port/platform/release_data.h"

#include <cstdio>

#include <SDL3/SDL.h>

namespace qv {
// For now: no first-run flow; without a data folder the program cannot go on.
bool prepare_release_data(const char*) {
  std::fprintf(stderr, "No game files: give a folder with --data or a disc image with --disc.\n");
  return false;
}

std::filesystem::path release_directory() {
  const char* base = SDL_GetBasePath();
  return base != nullptr ? std::filesystem::path(base) : std::filesystem::current_path();
}

// For now: the packaged build's folder is not prepared.
std::filesystem::path appimage_library() { return {}; }
// For now: the English files cannot be built.
bool add_english(const char*) {
  std::fprintf(stderr, "Cannot make the English files here yet.\n");
  return false;
}
// For now: nothing is fetched.
bool fetch_english() { return true; }
}  // namespace qv
