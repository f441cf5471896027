// port/platform/disc/english_patch.cpp: the English patch: reading a chosen patch file, applying a
// PPF 3.0 patch to the Japanese files, and whether a file set suits a language.
#include "port/platform/disc/english_patch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "libquenlor/src/printable_text.h"
#include "port/platform/files/asset_digest.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/files/file_status.h"
#include "port/platform/disc/patch_download.h"

namespace qv {
namespace {
constexpr std::size_t MAX_PATCH = 0x4000000;
constexpr std::size_t PPF_HEADER = 60;
constexpr std::size_t PPF_BLOCK_CHECK = 1024;
constexpr std::uint64_t RAW_SECTOR = 2352;
constexpr std::uint64_t USER_DATA_START = 24;
// A raw sector of 2352 bytes carries its 2048 bytes of file data at positions 24 to 2071; the rest
// is sync, headers and error correction, which extracted files do not contain.
constexpr std::uint64_t USER_DATA_END = 24 + 2048;  // exclusive
constexpr std::string_view DIZ_MARKER = "@BEGIN_FILE_ID.DIZ";

std::string did_not_produce() {
  return "The patch did not produce the English translation v1.0. Use Brannoc's \"QV Jap to Eng "
         "v1.0\" patch.";
}

bool has_ppf_extension(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < 4) return false;
  const char* tail = path + length - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'p' &&
         (tail[3] | 0x20) == 'f';
}

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// One entry per disc sector: the layout row that owns it, or -1.
std::vector<std::int32_t> sector_map() {
  // The first pass finds how many sectors the map needs, the second fills it. Sizes round up to
  // whole sectors: 2048 bytes take 1 and 2049 take 2, while an empty file still claims 1. Sectors
  // that no row covers stay -1.
  std::uint64_t sectors = 0;
  for (const DiscLayoutRow& row : sqxt09412_layout) {
    const std::uint64_t count = std::max<std::uint64_t>(1, (row.size + 2047ull) / 2048);
    sectors = std::max<std::uint64_t>(sectors, row.first_block + count);
  }
  std::vector<std::int32_t> map(sectors, -1);
  for (std::size_t i = 0; i < sqxt09412_layout.size(); ++i) {
    const DiscLayoutRow& row = sqxt09412_layout[i];
    const std::uint64_t count = std::max<std::uint64_t>(1, (row.size + 2047ull) / 2048);
    for (std::uint64_t s = 0; s < count; ++s) map[row.first_block + s] = static_cast<std::int32_t>(i);
  }
  return map;
}
}  // namespace

bool translation_read_patch(const char* path, std::vector<std::uint8_t>& patch, std::string& error) {
  const auto cannot_read = [&](const std::string& why) {
    error = "Cannot read the patch file " + quenlor::printable_text(path) + ": " + why + ".";
    return false;
  };
  std::FILE* opened = nullptr;
  FileStatus status{};
  switch (file_open_regular(path, opened, status)) {
    case RegularOpen::Opened:
      break;
    case RegularOpen::Missing:
      return cannot_read(std::strerror(ENOENT));
    case RegularOpen::NotRegular:
      return cannot_read("it is not a regular file");
    case RegularOpen::Failed:
      return cannot_read(std::strerror(errno));
  }
  std::vector<std::uint8_t> data;
  std::uint8_t piece[65536];
  bool too_large = false;
  while (true) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, opened);
    if (got == 0) break;
    // The limit is tested before the piece is appended, so `data` never grows past 64 MiB, however
    // long the file is.
    if (data.size() + got > MAX_PATCH) {
      too_large = true;
      break;
    }
    data.insert(data.end(), piece, piece + got);
  }
  // The read error is taken before `fclose` can change errno. The loop leaves by break, not
  // return, so the stream is closed before any of the failures below is reported.
  const int read_error = std::ferror(opened) ? errno : 0;
  const int closed = std::fclose(opened);
  if (too_large) return cannot_read("it is larger than 64 MiB");
  if (read_error != 0) return cannot_read(std::strerror(read_error));
  if (closed != 0) return cannot_read(std::strerror(errno));
  // Either the extension or the leading "PPF" is enough to take the bytes as they are;
  // `translation_apply_ppf` checks the header later. Anything else is treated as an archive.
  // `patch` is assigned only on success.
  if (has_ppf_extension(path) || (data.size() >= 3 && std::memcmp(data.data(), "PPF", 3) == 0)) {
    patch = std::move(data);
    return true;
  }
  std::optional<std::vector<std::uint8_t>> unpacked = patch_from_archive(data, error);
  if (!unpacked) return false;
  patch = std::move(*unpacked);
  return true;
}

bool translation_apply_ppf(AssetList& list, std::span<const std::uint8_t> patch, std::string& error) {
  if (assets_classify(list) != DiscMatch::Japanese) {
    error = "The English patch applies to the untouched Japanese game files.";
    return false;
  }
  // The size test must come first: it makes the reads of bytes 5, 57 and 58 valid for any input.
  if (patch.size() < PPF_HEADER || std::memcmp(patch.data(), "PPF30", 5) != 0 || patch[5] != 2) {
    error = "That file is not a PPF 3.0 patch.";
    return false;
  }
  // `files` runs parallel to `sqxt09412_layout`, so the row index stored in the sector map picks
  // both the row and its file. The pointers stay valid because the loop below changes bytes in
  // place and never resizes the list.
  std::vector<Asset*> files;
  files.reserve(sqxt09412_layout.size());
  for (const DiscLayoutRow& row : sqxt09412_layout) {
    Asset* asset = assets_find(list, row.name);
    if (asset == nullptr || asset->data.size() != row.size) {
      error = "The Japanese game files are incomplete.";
      return false;
    }
    files.push_back(asset);
  }
  const std::vector<std::int32_t> map = sector_map();

  const std::string_view whole(reinterpret_cast<const char*>(patch.data()), patch.size());
  const std::size_t marker = whole.find(DIZ_MARKER);
  // Records stop where the optional description text begins, or at the end of the patch. Without
  // this bound the text would be parsed as records.
  const std::size_t end = marker == std::string_view::npos ? patch.size() : marker;
  // Byte 57 says whether a 1024-byte block check precedes the records, so they start at 1084 or at
  // 60. Byte 58 says whether each record also carries undo data.
  const std::size_t start = patch[57] != 0 ? PPF_HEADER + PPF_BLOCK_CHECK : PPF_HEADER;
  const bool undo = patch[58] != 0;
  if (start >= end) {
    error = did_not_produce();
    return false;
  }
  std::uint64_t written = 0;
  std::size_t at = start;
  while (at < end) {
    // A record is an 8-byte little-endian offset, a length byte and that many data bytes, so 9
    // bytes are the least that can be read. The next test subtracts those 9 safely: with 12 bytes
    // left, a length of 3 passes and 4 is refused. Records already applied stay in the list when a
    // later one fails.
    if (end - at < 9) {
      error = "The patch is truncated.";
      return false;
    }
    const std::uint64_t offset = le64(&patch[at]);
    const std::size_t count = patch[at + 8];
    if (count > end - at - 9) {
      error = "The patch is truncated.";
      return false;
    }
    const std::uint8_t* data = &patch[at + 9];
    // A record whose offset would wrap around writes nothing.
    const std::size_t usable = offset > UINT64_MAX - count ? 0 : count;
    for (std::size_t j = 0; j < usable; ++j) {
      const std::uint64_t position = offset + j;
      const std::uint64_t sector = position / RAW_SECTOR;
      const std::uint64_t r = position % RAW_SECTOR;
      // Bytes outside the user data, and those in sectors no file owns, are skipped one by one, so
      // a record that crosses a sector boundary still lands correctly on both sides.
      if (r < USER_DATA_START || r >= USER_DATA_END || sector >= map.size() || map[sector] < 0) {
        continue;
      }
      const DiscLayoutRow& row = sqxt09412_layout[static_cast<std::size_t>(map[sector])];
      // This turns an image position into a file position. For a file starting at block 28, image
      // offset 70,584 is sector 30 with remainder 24, giving (30 - 28) * 2048 + 0 = 4096.
      const std::uint64_t byte = (sector - row.first_block) * 2048 + (r - USER_DATA_START);
      Asset& file = *files[static_cast<std::size_t>(map[sector])];
      // The last sector of a file is usually only partly used; patch bytes that fall in its
      // padding are dropped, so the file keeps its size.
      if (byte < file.data.size()) {
        file.data[byte] = data[j];
        ++written;
      }
    }
    // Undo data is as long as the new data and is stepped over: a 10-byte record advances 19 bytes
    // without it and 29 with it.
    at += 9 + count + (undo ? count : 0);
  }
  // Success rests on the resulting files being the English v1.0 set, not on the records having
  // parsed.
  if (written == 0 || assets_classify(list) != DiscMatch::EnglishV1) {
    error = did_not_produce();
    return false;
  }
  return true;
}

std::optional<std::string> assets_prepare_language(AssetList& list, Language language,
                                                   const char* known_full) {
  if (assets_match_language(list, language, known_full)) return std::nullopt;
  // Japanese files offered for English get their own sentence, since the set itself is good and
  // only the translation is absent. No conversion is tried here.
  if (language == Language::English && assets_match_language(list, Language::Japanese, known_full)) {
    return "English translation data is not included in this build. Japanese remains available.";
  }
  return "Resources do not match the supported Japanese SQXT-09412 disc or selected language.";
}

bool translation_available() { return false; }
}  // namespace qv
