// port/platform/files/data_files.h: checked access to the game's files under the data root, with the
// mods' replacement files taking precedence.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qv {
enum class FileResult : int {
  Ok = 0,
  NotFound = 1,
  InvalidPath = 2,  // also: no data root
  IoFailed = 3,
  TooLarge = 4,
  OutOfMemory = 5,
};

using ReplacementBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// Given a checked relative path, the replacement bytes, or an empty pointer when not replaced.
using DataFileReplacer = ReplacementBytes (*)(const std::string& relative);

// One opened game file. Holds a stream or a replacement, never both; fresh is all empty.
// Only data_file_close closes the stream, and every user calls it.
struct DataFile {
  std::FILE* file = nullptr;
  std::uint64_t size = 0;  // taken at open
  ReplacementBytes replacement;
  std::string name;  // the asked path, kept only for a replacement

  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&& other) noexcept { *this = std::move(other); }
  DataFile& operator=(DataFile&& other) noexcept;
};

// Makes `folder` the data root when it names an existing directory; else prints
// "Resource directory is unavailable: %s" and keeps the old root.
bool data_files_set_root(const char* folder);
const std::string& data_files_root();
// Why a game-file folder named on the command line cannot be played from (the system's reason, or
// that it holds no GAME.EXE); empty when it can.
std::string data_folder_refusal(const std::string& folder);
// Null removes the replacer; installing and removing may happen at any moment.
void data_files_set_replacer(DataFileReplacer replacer);

// True for a non-empty path of '/'-separated segments, none empty, "." or "..", holding no control
// byte, ':', ';' or '\'.
bool data_file_path_valid(const char* relative);

// Replacement first, then the data root.
FileResult data_file_open(DataFile* record, const char* relative);
// True only when the replacer supplied the file; otherwise the record is left as it was.
bool data_file_open_replaced(DataFile* record, const char* relative);
// The data root's own file, never the replacement.
FileResult data_file_open_disc(DataFile* record, const char* relative);
FileResult data_file_open_at(DataFile* record, const char* root, const char* relative);
// The whole file from its start; an empty file is an IoFailed read.
FileResult data_file_read(DataFile* record, void* destination, std::uint64_t capacity);
// The whole file into `out`, which stays empty on any failure.
FileResult data_file_read(DataFile* record, std::vector<std::uint8_t>& out, std::uint64_t limit);
// Open, read and close in one call; prints "Resource %s: %s" on failure.
FileResult data_file_read_into(const char* relative, void* destination, std::uint64_t capacity,
                               std::uint64_t* out_size);
void data_file_close(DataFile* record);
// "Resource %s: %s" on standard error for any code but Ok.
void data_file_report_error(FileResult code, const char* relative);
const char* data_file_result_message(FileResult code);
}  // namespace qv
