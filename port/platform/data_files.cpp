// port/platform/data_files.cpp: checked access to the game's files under the data root.
#include "port/platform/data_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qv {
namespace {
std::string s_root;
}  // namespace

// For now: only the root is kept; game files are not read yet.
bool data_files_set_root(const char* folder) {
  std::error_code error;
  if (folder == nullptr || !std::filesystem::is_directory(folder, error)) {
    std::fprintf(stderr, "Resource directory is unavailable: %s\n", folder ? folder : "(null)");
    return false;
  }
  s_root = folder;
  return true;
}

const std::string& data_files_root() { return s_root; }
}  // namespace qv
