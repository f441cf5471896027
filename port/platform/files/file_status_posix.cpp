// port/platform/files/file_status_posix.cpp: the status of an open file stream through fstat, and
// regular files opened without blocking.
#include "port/platform/files/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {
bool file_status(std::FILE* file, FileStatus& out) {
  struct stat status {};
  if (file == nullptr || fstat(fileno(file), &status) != 0) return false;
  out.regular = S_ISREG(status.st_mode);
  out.size = static_cast<std::int64_t>(status.st_size);
  return true;
}

RegularOpen file_open_regular(const char* path, std::FILE*& file, FileStatus& status) {
  file = nullptr;
  status = {};
  // Without O_NONBLOCK, opening a pipe waits until something writes to it.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? RegularOpen::Missing : RegularOpen::Failed;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return RegularOpen::Failed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return RegularOpen::NotRegular;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file = fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return RegularOpen::Failed;
  }
  status.regular = true;
  status.size = static_cast<std::int64_t>(info.st_size);
  return RegularOpen::Opened;
}
}  // namespace qv
