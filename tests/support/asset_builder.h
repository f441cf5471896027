// tests/support/asset_builder.h: model assets (header, TMD, clips, keyframes and morphs) and model
// archives for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {
struct AssetDelta {
  std::int16_t x, y, z;
};

struct AssetMorph {
  std::uint32_t first_vertex;
  std::vector<AssetDelta> deltas;
};

struct AssetKeyframe {
  std::int16_t reverse;
  std::uint16_t duration;
  std::uint16_t rest_morph;
  std::vector<std::uint16_t> morphs;
};

struct AssetClip {
  std::vector<AssetKeyframe> keyframes;
};

// Header, morph table (one entry per morph), clip table, clips, keyframes, morphs, then the TMD at a
// 4-aligned offset; `clip_count` and `tmd_offset` override the header when not -1.
std::string make_asset(const std::string& tmd, const std::vector<AssetClip>& clips,
                       const std::vector<AssetMorph>& morphs, std::int64_t clip_count = -1,
                       std::int64_t tmd_offset = -1);
// The asset count (16-bit), two bytes, then the assets back to back.
std::string make_model_archive(const std::vector<std::string>& assets, std::int64_t count = -1);
}  // namespace qvtest
