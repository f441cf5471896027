// tests/support/chd_builder.cpp: uncompressed CHD (version 5) files of a CD's first track, with
// the track metadata as given.
#include "tests/support/chd_builder.h"

#include <algorithm>
#include <cstring>

namespace qvtest {
namespace {
// Lays out an uncompressed CHD in memory: header, hunk map, one metadata entry, then the frames.
// build_chd works out sizes and offsets first, allocates the whole zero-filled string and then
// writes each part in place. chd_track_metadata only formats text, which the caller passes in
// through the options; its frame count is not checked against the sectors.
constexpr std::uint32_t FRAME = 2448;
constexpr std::size_t HEADER = 124;

// Writes big-endian over existing bytes, so out must already reach at + bytes. The value 300 in 3
// bytes becomes 00 01 2C.
void be(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
}
}  // namespace

std::string build_chd(const std::string& sectors, std::uint32_t sector_size,
                      std::uint32_t leading_frames, const ChdOptions& options) {
  // A trailing partial sector is dropped, and sector_size must not be zero.
  const std::uint32_t data_frames = static_cast<std::uint32_t>(sectors.size() / sector_size);
  const std::uint32_t frames = leading_frames + data_frames;
  const std::uint32_t frames_per_hunk = std::max<std::uint32_t>(1, options.hunk_bytes / FRAME);
  // Rounds up to whole hunks: 5 frames are 12240 bytes, which take two hunks of 9792, so 19584.
  const std::uint64_t logical_bytes =
      ((static_cast<std::uint64_t>(frames) * FRAME + options.hunk_bytes - 1) / options.hunk_bytes) *
      options.hunk_bytes;
  const std::uint32_t hunks = static_cast<std::uint32_t>(logical_bytes / options.hunk_bytes);
  (void)frames_per_hunk;

  std::string metadata_entry(16, '\0');
  // Copies four bytes whatever the tag's length, so the tag must supply them. Bytes 8 to 15 stay
  // zero, meaning no further entry follows.
  std::memcpy(metadata_entry.data(), options.tag.data(), 4);
  metadata_entry[4] = 0x01;
  const std::string text = options.metadata + std::string(1, '\0');
  be(metadata_entry, 5, text.size(), 3);
  metadata_entry += text;

  const std::uint64_t map_offset = HEADER;
  const std::uint64_t meta_offset = map_offset + 4ull * hunks;
  std::uint64_t data_offset = meta_offset + metadata_entry.size();
  // Map entries hold file positions counted in hunks, so the data must start on a hunk boundary.
  // Data at 9792 with that hunk size gives entries 1, 2 and so on.
  data_offset = (data_offset + options.hunk_bytes - 1) / options.hunk_bytes * options.hunk_bytes;

  std::string out(data_offset + logical_bytes, '\0');
  std::memcpy(out.data(), "MComprHD", 8);
  be(out, 8, HEADER, 4);
  be(out, 12, 5, 4);
  be(out, 32, logical_bytes, 8);
  be(out, 40, map_offset, 8);
  be(out, 48, meta_offset, 8);
  be(out, 56, options.hunk_bytes, 4);
  be(out, 60, FRAME, 4);
  if (options.has_parent) std::memset(&out[104], 0x5A, 20);
  for (std::uint32_t h = 0; h < hunks; ++h) {
    be(out, map_offset + 4ull * h, data_offset / options.hunk_bytes + h, 4);
  }
  std::memcpy(&out[meta_offset], metadata_entry.data(), metadata_entry.size());
  for (std::uint32_t f = 0; f < frames; ++f) {
    char* frame = &out[data_offset + static_cast<std::uint64_t>(f) * FRAME];
    if (f < leading_frames) {
      // The rest of the 2448 bytes stays zero, as it does for data frames.
      std::memset(frame, 0xEE, sector_size);
    } else {
      std::memcpy(frame, &sectors[static_cast<std::size_t>(f - leading_frames) * sector_size], sector_size);
    }
  }
  return out;
}

std::string chd_track_metadata(const std::string& type, std::uint32_t frames, std::uint32_t pregap,
                               const std::string& pregap_type) {
  return "TRACK:1 TYPE:" + type + " SUBTYPE:NONE FRAMES:" + std::to_string(frames) +
         " PREGAP:" + std::to_string(pregap) + " PGTYPE:" + pregap_type +
         " PGSUB:NONE POSTGAP:0";
}
}  // namespace qvtest
