// tests/support/disc_release.h: a synthetic game disc standing in for the release: its ISO image,
// its English version, the patch between them, with the program's layout and digests pointed at
// them while the object lives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "port/platform/files/asset_list.h"
#include "port/platform/files/build_data_disc.h"
#include "tests/support/iso_builder.h"
#include "tests/support/ppf_builder.h"

namespace qvtest {
class SyntheticRelease {
 public:
  explicit SyntheticRelease(int file_count = 12);
  ~SyntheticRelease();  // puts the build's own tables back
  SyntheticRelease(const SyntheticRelease&) = delete;
  SyntheticRelease& operator=(const SyntheticRelease&) = delete;

  const IsoImage& iso() const { return m_iso; }
  std::string raw() const { return raw_sectors(m_iso.cooked); }
  const std::vector<IsoFile>& japanese_files() const { return m_japanese; }
  const std::vector<IsoFile>& english_files() const { return m_english; }
  qv::AssetList japanese() const { return assets_of(m_japanese); }
  qv::AssetList english() const { return assets_of(m_english); }
  // The patch records that turn the Japanese disc into the English one.
  std::vector<PpfRecord> patch_records() const;
  std::string patch(const PpfOptions& options = {}) const { return build_ppf(patch_records(), options); }
  // The layout row of a file.
  const IsoExtent& extent(const std::string& name) const;
  // The layout rows and digests as text, one "row NAME BLOCK SIZE" line per file, then
  // "japanese", "english" and "english-without-game-exe" lines with their digests.
  std::string data_file() const;

  static qv::AssetList assets_of(const std::vector<IsoFile>& files);

 private:
  IsoImage m_iso;
  std::vector<IsoFile> m_japanese, m_english;
  std::vector<qv::DiscLayoutRow> m_rows;
  std::string m_digests[3];
  std::span<const qv::DiscLayoutRow> m_saved_layout;
  qv::ReleaseDigests m_saved_digests;
};

// Writes `bytes` to a file and returns its path as text.
std::string write_image(const std::string& folder, const std::string& name, const std::string& bytes);
}  // namespace qvtest
