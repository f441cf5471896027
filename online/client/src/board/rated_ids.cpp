// online/client/src/board/rated_ids.cpp: the file of the record ids the local player has rated.
#include "online/client/src/board/rated_ids.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "online/client/src/encoding/little_endian.h"

namespace qo {
// Loads and extends a flat list of 8-byte ids. read_rated_ids makes one capped read and hands the
// bytes to parse_rated_ids; append_rated_id adds at the end without looking for duplicates, which
// the set merges on reading.
std::set<std::uint64_t> read_rated_ids(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<std::uint8_t> bytes(MAX_RATED_FILE_BYTES);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return parse_rated_ids(bytes);
}

std::set<std::uint64_t> parse_rated_ids(std::span<const std::uint8_t> bytes) {
  std::set<std::uint64_t> ids;
  const std::size_t count = std::min(bytes.size(), MAX_RATED_FILE_BYTES) / 8;
  for (std::size_t i = 0; i < count; ++i) {
    ids.insert(get_le<std::uint64_t>(bytes.data() + i * 8));
  }
  return ids;
}

bool append_rated_id(const std::filesystem::path& path, std::uint64_t id) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  std::uint8_t bytes[8];
  put_le(bytes, id);
  bool good = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  // fflush and fclose stand left of && so that both run even after a short write; buffered bytes
  // may fail to reach the file only there.
  good = std::fflush(file) == 0 && good;
  return std::fclose(file) == 0 && good;
}
}  // namespace qo
