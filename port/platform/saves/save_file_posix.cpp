// port/platform/saves/save_file_posix.cpp: save storage's file-system calls through POSIX (fsync, rename).
#include "port/platform/saves/save_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv {
// Creates, writes, flushes, renames, links and copies files for save storage. Failing steps leave
// their errno in one shared variable, which a success does not clear, so save_file_disk_full means
// something only right after a failure that was noted. A durable save runs create, write,
// close_durable and then replace, in that order.
int save_file_write_fault = 0;
static int last_error = 0;

void save_file_note_error() { last_error = errno; }
bool save_file_disk_full() { return last_error == ENOSPC || last_error == EDQUOT; }

std::FILE* save_file_create(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) save_file_note_error();
  return file;
}

bool save_file_write(std::FILE* file, const void* bytes, std::size_t size) {
  if (save_file_write_fault != 0) {
    errno = save_file_write_fault;
    save_file_note_error();
    return false;
  }
  if (std::fwrite(bytes, 1, size, file) == size) return true;
  save_file_note_error();
  return false;
}

bool save_file_close_durable(std::FILE* file) {
  // fflush hands the stream's buffer to the system and fsync then puts it on the disk; the other
  // way round, buffered bytes would be missed. The stream is closed even after a failure, and the
  // first error is the one kept.
  bool good = std::fflush(file) == 0;
  if (good && fsync(fileno(file)) != 0) good = false;
  if (!good) save_file_note_error();
  if (std::fclose(file) != 0 && good) {
    save_file_note_error();
    good = false;
  }
  return good;
}

static bool flush_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  const int handle = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (handle < 0) return false;
  const bool good = fsync(handle) == 0;
  close(handle);
  return good;
}

bool save_file_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool write_through) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    save_file_note_error();
    return false;
  }
  // The rename has already happened here, so false can also mean that `to` holds the new file but
  // its name may not be on the disk yet.
  if (write_through && !flush_folder(to.parent_path())) {
    save_file_note_error();
    return false;
  }
  return true;
}

bool save_file_link(const std::filesystem::path& from, const std::filesystem::path& to) {
  return link(from.c_str(), to.c_str()) == 0;
}

bool save_file_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::FILE* source = std::fopen(from.c_str(), "rb");
  if (source == nullptr) return false;
  std::FILE* copy = save_file_create(to);
  bool good = copy != nullptr;
  char buffer[65536];
  while (good) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, source);
    // Zero bytes means either the end or a read error; ferror tells them apart after the loop.
    if (got == 0) break;
    good = save_file_write(copy, buffer, got);
  }
  good = good && std::ferror(source) == 0;
  std::fclose(source);
  if (copy == nullptr) return false;
  if (!good) {
    std::fclose(copy);
    return false;
  }
  return save_file_close_durable(copy);
}
}  // namespace qv
