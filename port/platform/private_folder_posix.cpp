// port/platform/private_folder_posix.cpp: fresh private temporary folders through mkdtemp.
#include "port/platform/private_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace qv {
std::string private_folder_make(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) return {};
  const std::string pattern = (temporary / (prefix + "-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and fails rather than reuse an existing name.
  if (mkdtemp(name.data()) == nullptr) return {};
  return std::string(name.data());
}
}  // namespace qv
