// online/client/src/records/seed_file_posix.cpp: the signing seed file's low-level calls through POSIX.
#include "online/client/src/records/seed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qo {
// Reads and writes small files through plain POSIX handles, reporting failures in return values.
// Both writers go through write_new_file and differ in the path and the open flag they pass: the
// seed is made once and never overwritten, while other small files are written beside their target
// and renamed over it.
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
  // The buffer has its full size up front and is cut to what arrived. A 40-byte file read with
  // `most` 32 gives 32 bytes and good, so a caller that must notice a longer file asks for at
  // least 33.
  while (got < most) {
    const ssize_t n = read(handle, result.bytes.data() + got, most - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result.good = false;
    // Zero is the end of the file and leaves good set; an error ends the loop too but keeps the
    // bytes read so far.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  result.bytes.resize(got);
  if (close(handle) != 0) result.good = false;
  return result;
}

namespace {
// Writes every byte to a file made with `flags` (owner-only), flushes it to the disk and closes
// it; removes the file again on any failure after the create.
bool write_new_file(const std::filesystem::path& path, int flags,
                    std::span<const std::uint8_t> bytes) {
  int handle;
  do {
    handle = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  std::size_t written = 0;
  bool good = true;
  while (good && written < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, since retrying it could loop for ever.
    if (n <= 0) good = false;
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  good = good && fsync(handle) == 0;
  // close stands first so that the handle is released even when an earlier step failed.
  good = close(handle) == 0 && good;
  if (!good) unlink(path.c_str());
  return good;
}
}  // namespace

bool seed_file_create(const std::filesystem::path& path, const Key& seed) {
  // With O_EXCL an existing file fails the open, which returns before the unlink, so an existing
  // seed survives.
  return write_new_file(path, O_EXCL, seed);
}

bool small_file_replace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  // The old file stays as it was unless the new bytes were written and flushed in full.
  if (!write_new_file(temporary, O_TRUNC, bytes)) return false;
  return rename(temporary.c_str(), path.c_str()) == 0;
}
}  // namespace qo
