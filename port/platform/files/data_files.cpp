// port/platform/files/data_files.cpp: checked access to the game's files under the data root, with the
// mods' replacement files taking precedence.
#include "port/platform/files/data_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "libquenlor/src/fuzz/fuzz.h"
#include "port/platform/files/file_status.h"

namespace qv {
namespace {
// Opens, reads and closes game files through a DataFile record. An open asks the installed
// replacer first and otherwise joins the root to the checked relative path; the record then holds
// shared bytes or a stream, and the read takes the matching branch. Root and replacer are shared
// by the whole program: the replacer is atomic, but the root is a plain string that must not
// change while another thread opens files.
std::string s_root;
std::atomic<DataFileReplacer> s_replacer{nullptr};

// Forgets the stream without closing it, so a record must be fresh or closed when an open function
// receives it.
void clear(DataFile* record) {
  record->file = nullptr;
  record->size = 0;
  record->replacement.reset();
  record->name.clear();
}
}  // namespace

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  // Without this, self-assignment would go on to null the record's own stream.
  if (this == &other) return *this;
  // A stream this record already holds is overwritten, not closed, so assign only to a fresh or
  // closed record.
  file = other.file;
  size = other.size;
  replacement = std::move(other.replacement);
  name = std::move(other.name);
  // The stream has one owner, so a moved-from record can no longer close it a second time.
  other.file = nullptr;
  other.size = 0;
  return *this;
}

bool data_files_set_root(const char* folder) {
  std::error_code error;
  // With an error_code the check does not throw; a folder that cannot be examined counts as
  // unavailable.
  if (folder == nullptr || !std::filesystem::is_directory(folder, error)) {
    std::fprintf(stderr, "Resource directory is unavailable: %s\n", folder ? folder : "(null)");
    return false;
  }
  try {
    s_root = folder;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const std::string& data_files_root() { return s_root; }

std::string data_folder_refusal(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error) return error.message();
  if (status.type() == fs::file_type::not_found) return std::strerror(ENOENT);
  if (status.type() != fs::file_type::directory) return std::strerror(ENOTDIR);
  // Opening a listing shows that the folder can be read, which its status alone does not tell.
  fs::directory_iterator listing(folder, error);
  if (error) return error.message();
  std::FILE* file = nullptr;
  FileStatus file_status{};
  switch (file_open_regular((fs::path(folder) / "GAME.EXE").c_str(), file, file_status)) {
    case RegularOpen::Opened:
      // The stream was opened only as a test, and an empty text means no refusal.
      std::fclose(file);
      return {};
    case RegularOpen::Missing:
      return "it holds no GAME.EXE, so it is no folder of game files";
    case RegularOpen::NotRegular:
      return "its GAME.EXE is not a file";
    case RegularOpen::Failed:
      break;
  }
  // Only Failed arrives here, with errno still holding the reason from file_open_regular.
  return std::string("GAME.EXE: ") + std::strerror(errno);
}

void data_files_set_replacer(DataFileReplacer replacer) { s_replacer.exchange(replacer); }

bool data_file_path_valid(const char* relative) {
  if (relative == nullptr || relative[0] == '\0') return false;
  const std::string_view path(relative);
  // As unsigned char, bytes from 0x80 up do not turn negative and get refused as control bytes.
  for (unsigned char byte : path) {
    if (byte < 0x20 || byte == ':' || byte == ';' || byte == '\\') return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // "QV/COM/COM.DAT" yields "QV", "COM" and "COM.DAT". A leading, doubled or trailing slash
    // yields an empty segment and is refused.
    const std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

FileResult data_file_open(DataFile* record, const char* relative) {
  clear(record);
  // An invalid path also gives false here, and data_file_open_at then returns InvalidPath for it.
  if (data_file_open_replaced(record, relative)) return FileResult::Ok;
  return data_file_open_at(record, s_root.c_str(), relative);
}

bool data_file_open_replaced(DataFile* record, const char* relative) {
  // Loaded once, so the null check and the call use the same pointer even if the replacer is
  // removed in between.
  const DataFileReplacer replacer = s_replacer.load();
  if (replacer == nullptr || !data_file_path_valid(relative)) return false;
  try {
    const std::string path(relative);
    ReplacementBytes bytes = replacer(path);
    if (!bytes) return false;
    record->file = nullptr;
    // The size must be taken before the move below empties the pointer.
    record->size = bytes->size();
    // Shared ownership keeps the bytes alive until the record is cleared, whatever happens to the
    // replacer.
    record->replacement = std::move(bytes);
    record->name = path;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

FileResult data_file_open_disc(DataFile* record, const char* relative) {
  return data_file_open_at(record, s_root.c_str(), relative);
}

FileResult data_file_open_at(DataFile* record, const char* root, const char* relative) {
  clear(record);
  if (root == nullptr || root[0] == '\0' || !data_file_path_valid(relative)) {
    return FileResult::InvalidPath;
  }
  const std::size_t root_length = std::strlen(root), relative_length = std::strlen(relative);
  // Subtracting from the maximum cannot wrap as a sum of the lengths could, and leaves room for
  // the separator and the NUL.
  if (root_length > std::numeric_limits<std::size_t>::max() - relative_length - 3) {
    return FileResult::TooLarge;
  }
  std::string joined;
  try {
    // One reservation covers the whole path: "data" and "E0." need 4 + 3 + 1 = 8 characters for
    // "data/E0.".
    joined.reserve(root_length + relative_length + 1);
    joined.append(root).append("/").append(relative);
  } catch (const std::bad_alloc&) {
    return FileResult::OutOfMemory;
  } catch (const std::length_error&) {
    return FileResult::TooLarge;
  }
  std::FILE* file = nullptr;
  FileStatus status{};
  const RegularOpen opened = file_open_regular(joined.c_str(), file, status);
  if (opened == RegularOpen::Missing) return FileResult::NotFound;
  // A folder, pipe or device in the file's place is reported as IoFailed, like an open that
  // failed.
  if (opened != RegularOpen::Opened) return FileResult::IoFailed;
  // Files of 2 GiB and more are not game files.
  if (status.size < 0 || status.size > std::numeric_limits<std::int32_t>::max()) {
    // The record does not hold the stream yet, so data_file_close could not close it later.
    std::fclose(file);
    return FileResult::IoFailed;
  }
  record->file = file;
  record->size = static_cast<std::uint64_t>(status.size);
  return FileResult::Ok;
}

FileResult data_file_read(DataFile* record, void* destination, std::uint64_t capacity) {
  if (record->size == 0) return FileResult::IoFailed;
  // Checked before anything is copied, so a destination that is too small stays untouched.
  if (record->size > capacity) return FileResult::TooLarge;
  if (record->replacement) {
    if (destination == nullptr) return FileResult::IoFailed;
    quenlor::fuzz_note("asset-read " + record->name);
    std::memcpy(destination, record->replacement->data(), record->size);
    return FileResult::Ok;
  }
  if (record->file == nullptr || destination == nullptr) return FileResult::IoFailed;
  // Rewinding lets the same record be read more than once.
  if (std::fseek(record->file, 0, SEEK_SET) != 0) return FileResult::IoFailed;
  // A short count means a read error or a file that shrank after it was opened.
  if (std::fread(destination, 1, record->size, record->file) != record->size) {
    return FileResult::IoFailed;
  }
  // A byte past the size means the file grew after it was opened.
  if (std::fgetc(record->file) != EOF) return FileResult::IoFailed;
  // fgetc returns EOF for a read error as well as at the end of the file, and only the latter is
  // success.
  if (std::ferror(record->file)) return FileResult::IoFailed;
  return FileResult::Ok;
}

FileResult data_file_read(DataFile* record, std::vector<std::uint8_t>& out, std::uint64_t limit) {
  out.clear();
  // Comes before the resize, so a file over the limit never causes a large allocation.
  if (record->size > limit ||
      record->size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return FileResult::TooLarge;
  }
  try {
    out.resize(record->size);
  } catch (const std::bad_alloc&) {
    out.clear();
    return FileResult::OutOfMemory;
  } catch (const std::length_error&) {
    out.clear();
    return FileResult::OutOfMemory;
  }
  // An empty file passes the resize with zero bytes and fails here as IoFailed.
  const FileResult result = data_file_read(record, out.data(), out.size());
  if (result != FileResult::Ok) {
    out.clear();
    // Clearing alone keeps the capacity, so this asks for the memory back as well.
    out.shrink_to_fit();
  }
  return result;
}

FileResult data_file_read_into(const char* relative, void* destination, std::uint64_t capacity,
                               std::uint64_t* out_size) {
  // Set first, so the caller sees 0 after every failure.
  if (out_size != nullptr) *out_size = 0;
  DataFile record;
  FileResult result = data_file_open(&record, relative);
  if (result == FileResult::Ok) {
    result = data_file_read(&record, destination, capacity);
    if (result == FileResult::Ok && out_size != nullptr) *out_size = record.size;
  }
  // Also right after a failed open: the stream is then null and the record is only cleared.
  data_file_close(&record);
  data_file_report_error(result, relative);
  return result;
}

void data_file_close(DataFile* record) {
  if (record->file != nullptr) std::fclose(record->file);
  clear(record);
}

const char* data_file_result_message(FileResult code) {
  switch (code) {
    case FileResult::Ok:
      return "";
    case FileResult::NotFound:
      return "not found";
    case FileResult::InvalidPath:
      return "invalid relative path or unconfigured resource directory";
    case FileResult::IoFailed:
      return "file I/O failed";
    case FileResult::TooLarge:
      return "file exceeds destination capacity";
    case FileResult::OutOfMemory:
      return "out of memory";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "unknown error";
}

void data_file_report_error(FileResult code, const char* relative) {
  if (code == FileResult::Ok) return;
  std::fprintf(stderr, "Resource %s: %s\n", relative ? relative : "(null)",
               data_file_result_message(code));
}
}  // namespace qv
