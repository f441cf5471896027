// online/client/src/seed_file_posix.cpp: the signing seed file's low-level calls through POSIX.
#include "online/client/src/seed_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace qo {
// Reads a file up to a size limit and creates a seed file that must not exist yet, through plain
// POSIX handles. Calls interrupted by a signal are repeated for open, read and write, and other
// failures reach the caller as return values.
SeedFileRead seed_file_read(const std::filesystem::path& path, std::size_t most) {
  SeedFileRead result;
  int handle;
  do {
    handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    result.open = errno == ENOENT ? SeedFileOpen::missing : SeedFileOpen::failed;
    return result;
  }
  result.open = SeedFileOpen::opened;
  result.good = true;
  result.bytes.resize(most);
  std::size_t got = 0;
  while (got < most) {
    const ssize_t n = read(handle, result.bytes.data() + got, most - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result.good = false;
    // Zero means the end of the file, so a file shorter than `most` is still good.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  result.bytes.resize(got);
  if (close(handle) != 0) result.good = false;
  return result;
}

bool seed_file_create(const std::filesystem::path& path, const Key& seed) {
  int handle;
  do {
    // O_EXCL makes an existing file fail here, before the unlink below could remove it.
    handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  std::size_t written = 0;
  bool good = true;
  while (good && written < seed.size()) {
    const ssize_t n = write(handle, seed.data() + written, seed.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is a failure, or the loop might never end.
    if (n <= 0) good = false;
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  good = good && fsync(handle) == 0;
  // close comes first in the expression so that it runs after a failed write too.
  good = close(handle) == 0 && good;
  if (!good) unlink(path.c_str());
  return good;
}
}  // namespace qo
