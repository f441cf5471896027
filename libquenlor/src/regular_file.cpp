// libquenlor/src/regular_file.cpp: whether a path a tool reads names something other than a file.
#include "libquenlor/src/regular_file.h"

#include <filesystem>
#include <system_error>

namespace quenlor {
bool exists_not_regular(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}
}  // namespace quenlor
