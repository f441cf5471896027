// online/client/src/records/seed_file.h: the low-level calls of the signing seed file and the board's small
// files: an exclusive, owner-only, not inherited create that reaches the disk, a replacing write, a
// bounded read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "online/client/src/records/ed25519.h"

namespace qo {
enum class SeedFileOpen : std::uint8_t { opened, missing, failed };

struct SeedFileRead {
  SeedFileOpen open = SeedFileOpen::failed;
  bool good = false;                // every read and the close succeeded
  std::vector<std::uint8_t> bytes;  // at most `most` bytes
};

// Reads up to `most` bytes, retrying interrupted reads; never writes.
SeedFileRead seed_file_read(const std::filesystem::path& path, std::size_t most);

// Creates the file (failing when it exists), writes the seed and flushes it to the disk; on any
// failure after the create the file is removed again.
bool seed_file_create(const std::filesystem::path& path, const Key& seed);
// Writes the bytes to the path plus ".tmp" (owner-only, flushed to the disk) and renames that over
// the path; false, with no temporary file left, when any step fails.
bool small_file_replace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
}  // namespace qo
