// online/client/src/board/rated_ids.h: the file of the record ids the local player has rated, each as
// 8 little-endian bytes in the order rated, with no header.
#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>

namespace qo {
// Only the first 65536 ids are ever read.
constexpr std::size_t MAX_RATED_FILE_BYTES = 524288;

// Empty when the file cannot be read; reads it once, at most MAX_RATED_FILE_BYTES.
std::set<std::uint64_t> read_rated_ids(const std::filesystem::path& path);
// Whole groups of 8 bytes only; a trailing part of a group is ignored.
std::set<std::uint64_t> parse_rated_ids(std::span<const std::uint8_t> bytes);
// True when the id was written and the file closed cleanly.
bool append_rated_id(const std::filesystem::path& path, std::uint64_t id);
}  // namespace qo
