// port/platform/disc/disc_cue.cpp: CUE sheets naming one BIN file, and opening image-sized files.
#include "port/platform/disc/disc_cue.h"

#include <cstring>
#include <string_view>

#include "port/platform/files/file_status.h"

namespace qv {
namespace {
constexpr std::uint64_t MAX_IMAGE_FILE = 0x8000000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view line) {
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!line.empty() && white(line.front())) line.remove_prefix(1);
  while (!line.empty() && white(line.back())) line.remove_suffix(1);
  return line;
}

// The FILE line's name and type; false for anything but a plain BINARY file name.
bool read_file_line(std::string_view rest, std::span<char> name) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  std::string_view file;
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t end = rest.find('"', 1);
    if (end == std::string_view::npos) return false;
    file = rest.substr(1, end - 1);
    rest.remove_prefix(end + 1);
  } else {
    std::size_t end = 0;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    if (end == rest.size()) return false;
    file = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  if (file.empty() || rest.empty() || !is_blank(rest.front())) return false;
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (rest != "BINARY") return false;
  if (file.size() >= name.size() || file == "." || file == "..") return false;
  for (const char c : file) {
    if (c == '/' || c == ':' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  std::memcpy(name.data(), file.data(), file.size());
  name[file.size()] = '\0';
  return true;
}
}  // namespace

bool disc_cue_image(const char* text, std::span<char> name) {
  if (text == nullptr || *text == '\0') return false;
  std::string_view rest(text);
  bool file_seen = false, track_seen = false, index_seen = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.size() > 1023) return false;
    if (line.empty() || line.starts_with("REM ")) continue;
    if (line.starts_with("FILE ")) {
      if (file_seen || track_seen || index_seen) return false;
      if (!read_file_line(line.substr(5), name)) return false;
      file_seen = true;
    } else if (line == "TRACK 01 MODE2/2352") {
      if (!file_seen || track_seen || index_seen) return false;
      track_seen = true;
    } else if (line == "INDEX 01 00:00:00") {
      if (!track_seen || index_seen) return false;
      index_seen = true;
    } else {
      return false;
    }
  }
  return file_seen && track_seen && index_seen;
}

FileHandle open_image(const char* path, std::uint64_t& size) {
  std::FILE* opened = nullptr;
  FileStatus status{};
  if (file_open_regular(path, opened, status) != RegularOpen::Opened) return nullptr;
  FileHandle file(opened);
  if (status.size < 1 || static_cast<std::uint64_t>(status.size) > MAX_IMAGE_FILE) return nullptr;
  size = static_cast<std::uint64_t>(status.size);
  return file;
}
}  // namespace qv
