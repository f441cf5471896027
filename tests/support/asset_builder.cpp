// tests/support/asset_builder.cpp: model assets (header, TMD, clips, keyframes and morphs) and model
// archives for the tests.
#include "tests/support/asset_builder.h"

#include "tests/support/chunk_builder.h"

namespace qvtest {
// Packs a model into one byte string whose offsets all count from the asset's first byte.
// make_asset serialises the morphs first, then places clips, keyframes and morphs from the sizes
// of what precedes them, and joins the parts last; the joining order must match the order the
// cursors assume. A negative clip_count or tmd_offset means the real value, while zero is written
// as given. make_model_archive puts finished assets behind a four-byte header.
std::string make_asset(const std::string& tmd, const std::vector<AssetClip>& clips,
                       const std::vector<AssetMorph>& morphs, std::int64_t clip_count, std::int64_t tmd_offset) {
  // Body parts laid out after the header; offsets are from the asset's first byte.
  std::string body;
  const std::uint32_t header = 20;
  // body stays empty until the parts are joined below, so this gives a real position only from
  // then on.
  auto here = [&] { return static_cast<std::uint32_t>(header + body.size()); };

  std::vector<std::string> morph_blobs;
  for (const AssetMorph& m : morphs) {
    std::string b = le32(0) + le32(m.first_vertex) + le32(static_cast<std::uint32_t>(m.deltas.size()));
    for (const AssetDelta& d : m.deltas) {
      b += le16(static_cast<std::uint16_t>(d.x)) + le16(static_cast<std::uint16_t>(d.y)) +
           le16(static_cast<std::uint16_t>(d.z)) + le16(0);
    }
    morph_blobs.push_back(b);
  }
  // Sizes first, so every table can hold final offsets.
  std::uint32_t cursor = header + 4 * static_cast<std::uint32_t>(morphs.size()) + 4 * static_cast<std::uint32_t>(clips.size());
  const std::uint32_t morph_table = header;
  const std::uint32_t clip_table = header + 4 * static_cast<std::uint32_t>(morphs.size());
  std::string clip_area, key_area;
  std::vector<std::uint32_t> clip_offsets;
  std::uint32_t clip_bytes = 0;
  for (const AssetClip& c : clips) clip_bytes += 4 + 4 * static_cast<std::uint32_t>(c.keyframes.size());
  // Keyframes start where the clips end. With one morph and one clip of one keyframe, the clip
  // starts at 20 + 4 + 4 = 28 and the keyframes at 28 + 8 = 36.
  std::uint32_t key_cursor = cursor + clip_bytes;
  for (const AssetClip& c : clips) {
    clip_offsets.push_back(cursor + static_cast<std::uint32_t>(clip_area.size()));
    clip_area += le16(static_cast<std::uint16_t>(c.keyframes.size())) + le16(0);
    for (const AssetKeyframe& k : c.keyframes) {
      clip_area += le32(key_cursor + static_cast<std::uint32_t>(key_area.size()));
      key_area += le16(static_cast<std::uint16_t>(k.reverse)) + le16(k.duration) + le16(k.rest_morph) +
                  le16(static_cast<std::uint16_t>(k.morphs.size()));
      // An odd number of indices needs two bytes of padding to keep the next keyframe 4-aligned:
      // one index makes 8 + 2 + 2 = 12 bytes.
      for (std::uint16_t m : k.morphs) key_area += le16(m);
      while (key_area.size() % 4) key_area += '\0';
    }
  }
  std::uint32_t morph_cursor = key_cursor + static_cast<std::uint32_t>(key_area.size());
  std::string morph_table_bytes, morph_area;
  for (const std::string& b : morph_blobs) {
    morph_table_bytes += le32(morph_cursor + static_cast<std::uint32_t>(morph_area.size()));
    morph_area += b;
  }
  std::string clip_table_bytes;
  for (std::uint32_t o : clip_offsets) clip_table_bytes += le32(o);
  body = morph_table_bytes + clip_table_bytes + clip_area + key_area + morph_area;
  while (body.size() % 4) body += '\0';
  const std::uint32_t tmd_at = here();
  body += tmd;
  // Taken after the TMD is appended, so the first header word is the true length even when the
  // other words are overridden.
  const std::uint32_t total = here();
  const std::uint32_t clip_word = clip_count >= 0 ? static_cast<std::uint32_t>(clip_count) : static_cast<std::uint32_t>(clips.size());
  const std::uint32_t tmd_word = tmd_offset >= 0 ? static_cast<std::uint32_t>(tmd_offset) : tmd_at;
  return le32(total) + le32(clip_word) + le32(tmd_word) + le32(morph_table) + le32(clip_table) + body;
}

std::string make_model_archive(const std::vector<std::string>& assets, std::int64_t count) {
  // The count is cut to 16 bits, so 65537 is written as 1.
  std::string out = le16(static_cast<std::uint16_t>(count >= 0 ? count : static_cast<std::int64_t>(assets.size()))) + le16(0);
  for (const std::string& a : assets) out += a;
  return out;
}
}  // namespace qvtest
