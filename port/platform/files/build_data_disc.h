// port/platform/files/build_data_disc.h: what only the genuine disc and the real English patch can
// give: the disc's file layout, the two releases' digests and the patch archive's address and
// digest. The values live in build_data_disc.cpp; tests point these at their own.
#pragma once
#include <cstdint>
#include <span>

namespace qv {
// One file of the Japanese disc: canonical name, first 2048-byte block, size in bytes.
struct DiscLayoutRow {
  const char* name;
  std::uint32_t first_block;
  std::uint32_t size;
};

// The disc's files in byte order of their names (428 on the genuine disc). An accepted file set
// has exactly as many files as this table has rows; the table is also the English patch's sector
// map.
extern std::span<const DiscLayoutRow> sqxt09412_layout;

// Digest texts of 64 lower-case hexadecimal characters.
struct ReleaseDigests {
  const char* japanese_full;
  const char* english_full;
  const char* english_without_game_exe;
};
extern ReleaseDigests release_digests;

struct PatchArchive {
  const char* address;  // an https address; anything else is never downloaded
  const char* digest;   // SHA-256 of the translator's v1.0 archive
};
extern PatchArchive patch_archive;
}  // namespace qv
