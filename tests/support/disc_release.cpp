// tests/support/disc_release.cpp: a synthetic game disc standing in for the release: its ISO
// image, its English version, the patch between them, with the program's layout and digests
// pointed at them while the object lives.
#include "tests/support/disc_release.h"

#include <stdexcept>

#include "port/platform/files/asset_digest.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {
// Where the English disc differs: a run inside the first file sector, a run across the boundary
// of two sectors of a longer file, and GAME.EXE.
struct Change {
  const char* file;
  std::uint32_t at;
  const char* text;
};
constexpr Change CHANGES[] = {
    {"QV/COM/COM.DAT", 40, "Hello, adventurer"},
    {"COPY.TXT", 2040, "across the sector line"},
    {"GAME.EXE", 10, "EN"},
};
}  // namespace

SyntheticRelease::SyntheticRelease(int file_count) : m_japanese(sample_disc_files(file_count)) {
  m_iso = build_iso(m_japanese);
  m_english = m_japanese;
  for (const Change& change : CHANGES) {
    for (IsoFile& file : m_english) {
      if (file.path == change.file) file.data.replace(change.at, std::string(change.text).size(), change.text);
    }
  }
  for (const IsoExtent& e : m_iso.files) m_rows.push_back(qv::DiscLayoutRow{e.name.c_str(), e.block, e.size});
  m_saved_layout = qv::sqxt09412_layout;
  m_saved_digests = qv::release_digests;
  qv::sqxt09412_layout = m_rows;

  char full[65], partial[65];
  qv::AssetList list = japanese();
  if (!qv::assets_digests(list, full, partial)) throw std::runtime_error("no Japanese digest");
  m_digests[0] = full;
  list = english();
  if (!qv::assets_digests(list, full, partial)) throw std::runtime_error("no English digest");
  m_digests[1] = full;
  m_digests[2] = partial;
  qv::release_digests = {m_digests[0].c_str(), m_digests[1].c_str(), m_digests[2].c_str()};
}

SyntheticRelease::~SyntheticRelease() {
  qv::sqxt09412_layout = m_saved_layout;
  qv::release_digests = m_saved_digests;
}

std::vector<PpfRecord> SyntheticRelease::patch_records() const {
  std::vector<PpfRecord> records;
  for (const Change& change : CHANGES) {
    const IsoExtent& e = extent(change.file);
    const std::string text = change.text;
    // One record per run that stays inside one sector's user data.
    std::size_t k = 0;
    while (k < text.size()) {
      const std::uint64_t at = change.at + k;
      const std::size_t room = 2048 - at % 2048;
      const std::size_t take = std::min(room, text.size() - k);
      records.push_back(PpfRecord{raw_offset(e.block, at), text.substr(k, take)});
      k += take;
    }
  }
  return records;
}

const IsoExtent& SyntheticRelease::extent(const std::string& name) const {
  for (const IsoExtent& e : m_iso.files) {
    if (e.name == name) return e;
  }
  throw std::runtime_error("no such file on the synthetic disc: " + name);
}

std::string SyntheticRelease::data_file() const {
  std::string out;
  for (const IsoExtent& e : m_iso.files) {
    out += "row " + e.name + " " + std::to_string(e.block) + " " + std::to_string(e.size) + "\n";
  }
  out += "japanese " + m_digests[0] + "\nenglish " + m_digests[1] + "\nenglish-without-game-exe " +
         m_digests[2] + "\n";
  return out;
}

qv::AssetList SyntheticRelease::assets_of(const std::vector<IsoFile>& files) {
  qv::AssetList list;
  for (const IsoFile& file : files) {
    std::string name = file.path;
    if (name.find('.') == std::string::npos) name += '.';
    if (!qv::assets_append(list, name, std::vector<std::uint8_t>(file.data.begin(), file.data.end()))) {
      throw std::runtime_error("cannot list " + name);
    }
  }
  return list;
}

std::string write_image(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  write_file(path, bytes);
  return path.string();
}
}  // namespace qvtest
