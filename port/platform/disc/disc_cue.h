// port/platform/disc/disc_cue.h: CUE sheets naming one BIN file, and opening image-sized files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

namespace qv {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Reads a NUL-terminated CUE sheet; true only for one BIN file with one "MODE2/2352" track whose
// index 1 starts at 00:00:00. Writes the BIN file's name, NUL-terminated, into `name`.
bool disc_cue_image(const char* text, std::span<char> name);

// Opens a regular file of 1 byte to 128 MiB for reading bytes; sets `size`. Empty on failure.
FileHandle open_image(const char* path, std::uint64_t& size);
}  // namespace qv
