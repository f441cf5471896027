// port/platform/file_status_posix.cpp: the status of an open file stream, through fstat.
#include "port/platform/file_status.h"

#include <sys/stat.h>

namespace qv {
bool file_status(std::FILE* file, FileStatus& out) {
  struct stat status {};
  if (file == nullptr || fstat(fileno(file), &status) != 0) return false;
  out.regular = S_ISREG(status.st_mode);
  out.size = static_cast<std::int64_t>(status.st_size);
  return true;
}
}  // namespace qv
