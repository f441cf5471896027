// tests/support/chd_builder.h: uncompressed CHD (version 5) files of a CD's first track, with the
// track metadata as given.
#pragma once
#include <cstdint>
#include <string>

namespace qvtest {
struct ChdOptions {
  std::string metadata;              // the track metadata text, such as "TRACK:1 TYPE:MODE1 ..."
  std::string tag = "CHT2";          // "CHT2", "CHTR", or anything else for no track metadata
  std::uint32_t hunk_bytes = 2448 * 4;
  bool has_parent = false;           // marks the CHD as holding differences from a parent
};

// `sectors` is the track's data, `sector_size` bytes a frame (2352 or 2048), stored one frame of
// 2448 bytes each after `leading_frames` frames of filler.
std::string build_chd(const std::string& sectors, std::uint32_t sector_size,
                      std::uint32_t leading_frames, const ChdOptions& options);
// The usual metadata of a CHD that chdman makes of one data track.
std::string chd_track_metadata(const std::string& type, std::uint32_t frames,
                               std::uint32_t pregap = 0, const std::string& pregap_type = "MODE1");
}  // namespace qvtest
