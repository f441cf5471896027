// port/platform/files/private_folder_posix.cpp: fresh private folders through mkdtemp, and moves through
// renameat2 that never replace.
#include "port/platform/files/private_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace qv {
namespace {
// mkdtemp makes the folder with mode 0700 and fails rather than reuse an existing name.
std::string make_from_pattern(const std::string& pattern) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return {};
  return std::string(name.data());
}
}  // namespace

std::string private_folder_make(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) return {};
  return make_from_pattern((temporary / (prefix + "-XXXXXX")).string());
}

std::filesystem::path private_folder_beside(const std::filesystem::path& beside, std::string& why) {
  std::string made = make_from_pattern(beside.string() + ".partial-XXXXXX");
  if (made.empty()) why = std::strerror(errno);
  return made;
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: look first. Only another program taking the name in the
  // moment between could still be replaced.
  struct stat status {};
  if (lstat(to.c_str(), &status) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
}  // namespace qv
