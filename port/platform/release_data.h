// port/platform/release_data.h: finding or building the per-language trees on a first run.
#pragma once
#include <filesystem>

namespace qv {
bool prepare_release_data(const char* bare_file);
std::filesystem::path release_directory();
std::filesystem::path appimage_library();
bool add_english(const char* source);
bool fetch_english();
}  // namespace qv
