// port/platform/save_storage.cpp: the save folder and atomic save files on disk.
#include "port/platform/save_storage.h"

#include <filesystem>
#include <system_error>

#include "port/platform/user_folder.h"

namespace qv {
// For now: only checks that the save folder exists.
bool save_storage_start(const char* folder) {
  const std::filesystem::path path = folder != nullptr ? std::filesystem::path(folder) : user_folder();
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}
// For now: nothing to forget.
void save_storage_shutdown() {}
// For now: no card file exists yet.
int save_card_read(SaveCard, std::uint8_t*) { return 1; }
}  // namespace qv
