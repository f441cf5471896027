// online/client/src/seed_file.h: the signing seed file's low-level calls: an exclusive, owner-only,
// not inherited create that reaches the disk, and a bounded read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "online/client/src/ed25519.h"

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
}  // namespace qo
