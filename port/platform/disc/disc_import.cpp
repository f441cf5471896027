// port/platform/disc/disc_import.cpp: the ISO 9660 importer that pulls the game's files out of a disc
// image, one requested byte range at a time.
#include "port/platform/disc/disc_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "port/platform/files/asset_digest.h"
#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/english_patch.h"
#include "port/platform/disc/large_pages.h"

namespace qv {
namespace {
constexpr std::uint64_t MIN_IMAGE = 0x8800;
constexpr std::uint64_t MAX_IMAGE = 0x8000000;
constexpr std::uint64_t MAX_EXTENT = 0x1000000;
constexpr std::uint32_t RAW_SECTOR = 2352;
constexpr std::uint32_t BLOCK = 2048;
constexpr std::uint32_t PIECE_SECTORS = 64;  // a piece of a file stays in the processor's cache
constexpr std::uint8_t SYNC[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
  return p[3] | (p[2] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[0]) << 24);
}
// An ISO 9660 both-byte-order field: the little-endian value, or none when the copies differ.
bool both_orders(const std::uint8_t* p, std::uint32_t& value) {
  value = le32(p);
  return value == be32(p + 4);
}

void set_message(DiscImporter& importer, const char* text) {
  std::snprintf(importer.message, sizeof importer.message, "%s", text);
}

void fail(DiscImporter& importer, const char* message) {
  set_message(importer, message);
  importer.state = QV_DISC_IMPORT_FAILED;
  importer.request_offset = 0;
  importer.request_length = 0;
  AssetList().swap(importer.assets);
  std::vector<std::uint8_t>().swap(importer.file_data);
}

// Asks for the sectors of an extent; false (the import failed) when it is too large or lies
// outside the image or the volume.
bool request_extent(DiscImporter& importer, std::uint32_t block, std::uint32_t size) {
  const std::uint64_t sectors = (static_cast<std::uint64_t>(size) + BLOCK - 1) / BLOCK;
  const std::uint64_t sector = importer.sector_size;
  const bool fits = size <= MAX_EXTENT &&
                    block * sector + sectors * sector <= importer.image_size &&
                    (importer.volume_blocks == 0 || block + sectors <= importer.volume_blocks);
  if (!fits) {
    fail(importer, "Invalid or oversized disc extent.");
    return false;
  }
  importer.request_offset = block * sector;
  importer.request_length = static_cast<std::uint32_t>(sectors * sector);
  return true;
}

// Whether a raw sector is a data sector of Mode 2 Form 1 (its two subheader copies equal).
bool data_sector(const std::uint8_t* s) {
  return s[15] == 2 && (s[18] & 0x20) == 0 && std::memcmp(s + 16, s + 20, 4) == 0;
}

// The user data of the current entry, sector by sector; false on a bad raw sector.
bool gather(const DiscImporter& importer, std::span<const std::uint8_t> bytes,
            std::vector<std::uint8_t>& data) {
  const std::uint32_t sector = importer.sector_size;
  const std::size_t size = importer.current.size;
  // Reserved, not resized: filling the buffer with zeros first cost as much as the copy.
  data.clear();
  data.reserve(size);
  for (std::size_t at = 0; at + sector <= bytes.size(); at += sector) {
    const std::uint8_t* s = bytes.data() + at;
    std::size_t from = 0;
    if (sector == RAW_SECTOR) {
      if (!data_sector(s)) return false;
      from = 24;
    }
    const std::size_t take = std::min<std::size_t>(BLOCK, size - data.size());
    data.insert(data.end(), s + from, s + from + take);
  }
  return data.size() == size;
}

// Adds the user data of whole raw sectors to the file being read and hashes it while it is in
// cache; false on a bad sector.
bool take_raw_sectors(DiscImporter& importer, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t>& data = importer.file_data;
  const std::size_t size = importer.current.size;
  const std::size_t before = data.size();
  for (std::size_t at = 0; at + RAW_SECTOR <= bytes.size(); at += RAW_SECTOR) {
    const std::uint8_t* s = bytes.data() + at;
    if (!data_sector(s)) return false;
    const std::size_t take = std::min<std::size_t>(BLOCK, size - data.size());
    data.insert(data.end(), s + 24, s + 24 + take);
  }
  sha256_update(importer.digest, {data.data() + before, data.size() - before});
  return true;
}

void finish(DiscImporter& importer) {
  char digest[65];
  sha256_finish(importer.digest, digest);
  if (importer.any_release) {
    if (!assets_any_release(importer.assets, digest)) {
      fail(importer, "This disc image is not Qerenvald (Japan, SQXT-09412).");
      return;
    }
  } else if (const std::optional<std::string> refusal =
                 assets_prepare_language(importer.assets, importer.language, digest)) {
    fail(importer, refusal->c_str());
    return;
  }
  importer.state = QV_DISC_IMPORT_DONE;
  importer.request_offset = 0;
  importer.request_length = 0;
  std::snprintf(importer.message, sizeof importer.message, "Imported %zu resource files.",
                importer.assets.size());
}

void next_file(DiscImporter& importer) {
  if (importer.next_file >= importer.file_count) {
    finish(importer);
    return;
  }
  importer.state = QV_DISC_IMPORT_FILE;
  importer.current = importer.files[importer.next_file++];
  if (!request_extent(importer, importer.current.first_block, importer.current.size)) return;
  importer.file_supplied = 0;
  try {
    if (importer.sink != nullptr) {
      // The last file's buffer, whose memory is already the process's.
      importer.file_data.clear();
      importer.file_data.reserve(importer.current.size);
    } else {
      std::vector<std::uint8_t> data;
      data.reserve(importer.current.size);
      large_pages_prefer(data.data(), importer.current.size);  // a fault per 2 MiB as it fills
      importer.file_data.swap(data);
    }
  } catch (const std::bad_alloc&) {
    fail(importer, "Invalid data sector or allocation failure.");
    return;
  }
  sha256_add_asset_name(importer.digest, importer.current.path, importer.current.size);
}

// The file read whole: it joins the set, and the next one is asked for.
void file_done(DiscImporter& importer) {
  if (importer.file_data.size() != importer.current.size) {
    fail(importer, "Invalid data sector or allocation failure.");
    return;
  }
  if (importer.sink != nullptr) {
    if (!importer.sink(importer.sink_context, importer.current.path, importer.file_data)) {
      fail(importer, "");  // the sink has said why
      return;
    }
    if (!assets_append(importer.assets, importer.current.path, {})) {
      fail(importer, "Duplicate resource name or allocation failure.");
      return;
    }
    next_file(importer);
    return;
  }
  if (!assets_append(importer.assets, importer.current.path, std::move(importer.file_data))) {
    fail(importer, "Duplicate resource name or allocation failure.");
    return;
  }
  next_file(importer);
}

void next_directory(DiscImporter& importer) {
  if (importer.directory_count == 0) {
    // The files in name order: the order the set's digest takes them in.
    std::sort(importer.files, importer.files + importer.file_count,
              [](const DiscImportEntry& a, const DiscImportEntry& b) {
                return std::strcmp(a.path, b.path) < 0;
              });
    sha256_init(importer.digest);
    next_file(importer);
    return;
  }
  importer.state = QV_DISC_IMPORT_DIRECTORY;
  importer.current = importer.directory_stack[--importer.directory_count];
  request_extent(importer, importer.current.first_block, importer.current.size);
}

void read_volume(DiscImporter& importer, const std::vector<std::uint8_t>& d) {
  static const char VOLUME_ID[] = "SQXT-09412                      ";
  static_assert(sizeof VOLUME_ID == 33);
  std::uint32_t volume = 0;
  const bool volume_ok =
      d[0] == 1 && std::memcmp(&d[1], "CD001", 5) == 0 && d[6] == 1 &&
      std::memcmp(&d[40], VOLUME_ID, 32) == 0 && d[128] == 0 && d[129] == 8 && d[130] == 8 &&
      d[131] == 0 && both_orders(&d[80], volume) &&
      importer.image_size / importer.sector_size >= volume;
  if (!volume_ok) {
    fail(importer, "Unsupported ISO9660 volume; Japanese SQXT-09412 is required.");
    return;
  }
  const std::uint8_t* root = &d[156];
  std::uint32_t extent = 0, length = 0;
  if (root[0] < 34 || root[1] != 0 || (root[25] & 0x02) == 0 || root[26] != 0 || root[27] != 0 ||
      !both_orders(root + 2, extent) || !both_orders(root + 10, length)) {
    fail(importer, "Invalid ISO9660 root directory.");
    return;
  }
  importer.volume_blocks = volume;
  importer.directory_stack[importer.directory_count++] = DiscImportEntry{{}, extent, length};
  importer.seen_directories[importer.seen_count++] = extent;
  next_directory(importer);
}

// One directory record other than "." and ".."; false when it breaks a rule.
bool read_record(DiscImporter& importer, const std::uint8_t* r) {
  const std::uint8_t name_length = r[32];
  const char* name = reinterpret_cast<const char*>(r + 33);
  std::uint32_t extent = 0, size = 0;
  if ((r[25] & 0x80) != 0 || r[1] != 0 || r[26] != 0 || r[27] != 0 ||
      !both_orders(r + 2, extent) || !both_orders(r + 10, size) || name_length < 1 ||
      name_length > 127) {
    return false;
  }
  const bool directory = (r[25] & 0x02) != 0;
  const std::string_view identifier(name, name_length);
  for (const char c : identifier) {
    if (c < 0x20 || c > 0x7E || c == '/' || c == '\\') return false;
  }
  const std::size_t version = identifier.find(';');
  if (version != std::string_view::npos && (directory || identifier.substr(version) != ";1")) {
    return false;
  }
  char path[256];
  const std::size_t parent_length = std::strlen(importer.current.path);
  const int written = std::snprintf(path, sizeof path, "%s%s%.*s", importer.current.path,
                                    parent_length == 0 ? "" : "/", static_cast<int>(name_length),
                                    name);
  if (written < 0 || written > 127) return false;
  DiscImportEntry entry{{}, extent, size};
  if (!asset_path(entry.path, path)) return false;

  if (directory) {
    for (std::uint64_t i = 0; i < importer.seen_count; ++i) {
      if (importer.seen_directories[i] == extent) return false;
    }
    if (importer.seen_count >= DISC_IMPORT_DIRECTORIES ||
        importer.directory_count >= DISC_IMPORT_DIRECTORIES) {
      return false;
    }
    importer.seen_directories[importer.seen_count++] = extent;
    importer.directory_stack[importer.directory_count++] = entry;
    return true;
  }
  if (importer.file_count >= DISC_IMPORT_FILES || importer.file_bytes + size > MAX_IMAGE) {
    return false;
  }
  importer.file_bytes += size;
  importer.files[importer.file_count++] = entry;
  return true;
}

void read_directory(DiscImporter& importer, const std::vector<std::uint8_t>& d) {
  std::size_t at = 0;
  while (at < d.size()) {
    const std::size_t length = d[at];
    if (length == 0) {
      at = (at / BLOCK + 1) * BLOCK;
      continue;
    }
    const bool framed = length >= 34 && length <= d.size() - at &&
                        at % BLOCK + length <= BLOCK && length >= 33u + d[at + 32];
    const bool self_or_parent = framed && d[at + 32] == 1 && d[at + 33] <= 1;
    if (!framed || (!self_or_parent && !read_record(importer, &d[at]))) {
      fail(importer, "Invalid ISO9660 directory.");
      return;
    }
    at += length;
  }
  next_directory(importer);
}
}  // namespace

void disc_import_start(DiscImporter& importer, std::uint64_t image_size, Language language) {
  // Entries beyond the counts are never read, so clearing the counts empties the tables.
  importer.state = QV_DISC_IMPORT_IDLE;
  importer.language = language;
  importer.any_release = false;
  importer.request_offset = 0;
  importer.request_length = 0;
  importer.image_size = image_size;
  importer.sector_size = 0;
  importer.volume_blocks = 0;
  importer.file_bytes = 0;
  importer.message[0] = '\0';
  importer.directory_count = 0;
  importer.seen_count = 0;
  importer.file_count = 0;
  importer.next_file = 0;
  importer.current = DiscImportEntry{};
  AssetList().swap(importer.assets);
  std::vector<std::uint8_t>().swap(importer.file_data);
  importer.file_supplied = 0;
  if (image_size < MIN_IMAGE || image_size > MAX_IMAGE) {
    fail(importer, "Expected an SQXT-09412 ISO or BIN image (up to 128 MiB).");
    return;
  }
  importer.state = QV_DISC_IMPORT_PROBE;
  importer.request_offset = 0;
  importer.request_length = RAW_SECTOR;
  std::snprintf(importer.message, sizeof importer.message, "Verifying %s SQXT-09412 disc...",
                language_name(language));
}

bool disc_import_waiting(const DiscImporter& importer) {
  return importer.state >= QV_DISC_IMPORT_PROBE && importer.state <= QV_DISC_IMPORT_FILE;
}

void disc_import_supply(DiscImporter& importer, std::span<const std::uint8_t> bytes) {
  if (!disc_import_waiting(importer)) return;
  if (bytes.size() != importer.request_length) {
    fail(importer, "Disc read was incomplete.");
    return;
  }
  if (importer.state == QV_DISC_IMPORT_PROBE) {
    importer.sector_size = std::memcmp(bytes.data(), SYNC, sizeof SYNC) == 0 ? RAW_SECTOR : BLOCK;
    if (importer.image_size % importer.sector_size != 0) {
      fail(importer, "Image has an incomplete data sector.");
      return;
    }
    importer.state = QV_DISC_IMPORT_VOLUME;
    if (importer.image_size / importer.sector_size < 17) {
      fail(importer, "Invalid or oversized disc extent.");
      return;
    }
    importer.current = DiscImportEntry{{}, 16, BLOCK};
    importer.request_offset = 16ull * importer.sector_size;
    importer.request_length = importer.sector_size;
    return;
  }

  if (importer.state == QV_DISC_IMPORT_FILE) {
    bool taken = false;
    try {
      if (importer.sector_size == RAW_SECTOR) {
        taken = take_raw_sectors(importer, bytes);
      } else {
        const std::size_t take = std::min<std::size_t>(bytes.size(), importer.current.size);
        importer.file_data.assign(bytes.data(), bytes.data() + take);
        sha256_update(importer.digest, importer.file_data);
        taken = true;
      }
    } catch (const std::bad_alloc&) {
    }
    if (!taken) {
      fail(importer, "Invalid data sector or allocation failure.");
      return;
    }
    file_done(importer);
    return;
  }
  std::vector<std::uint8_t> data;
  bool gathered = false;
  try {
    gathered = gather(importer, bytes, data);
  } catch (const std::bad_alloc&) {
  }
  if (!gathered) {
    fail(importer, "Invalid data sector or allocation failure.");
    return;
  }
  switch (importer.state) {
    case QV_DISC_IMPORT_VOLUME:
      read_volume(importer, data);
      break;
    case QV_DISC_IMPORT_DIRECTORY:
      read_directory(importer, data);
      break;
    default:
      break;
  }
}

namespace {
// The sectors of the file's next piece.
std::uint64_t piece_sectors(const DiscImporter& importer) {
  return std::min<std::uint64_t>(
      PIECE_SECTORS, (importer.request_length - importer.file_supplied) / importer.sector_size);
}
}  // namespace

std::span<std::uint8_t> disc_import_piece(DiscImporter& importer, std::uint64_t& offset) {
  if (importer.state != QV_DISC_IMPORT_FILE || importer.file_supplied >= importer.request_length) {
    return {};
  }
  const std::uint64_t sectors = piece_sectors(importer);
  offset = importer.request_offset + importer.file_supplied;
  try {
    if (importer.sector_size == RAW_SECTOR) {
      // Kept at its full size, so that it is filled with zeros once.
      if (importer.piece.size() < PIECE_SECTORS * RAW_SECTOR) importer.piece.resize(PIECE_SECTORS * RAW_SECTOR);
      return {importer.piece.data(), sectors * RAW_SECTOR};
    }
    // 2048-byte sectors are the file's bytes: they are read straight into its buffer.
    std::vector<std::uint8_t>& data = importer.file_data;
    const std::size_t before = data.size();
    data.resize(before + std::min<std::size_t>(sectors * BLOCK, importer.current.size - before));
    return {data.data() + before, data.size() - before};
  } catch (const std::bad_alloc&) {
    fail(importer, "Invalid data sector or allocation failure.");
    return {};
  }
}

void disc_import_piece_read(DiscImporter& importer) {
  if (importer.state != QV_DISC_IMPORT_FILE) return;
  if (importer.sector_size == RAW_SECTOR) {
    const std::uint64_t length = piece_sectors(importer) * RAW_SECTOR;
    bool taken = false;
    try {
      taken = take_raw_sectors(importer, {importer.piece.data(), length});
    } catch (const std::bad_alloc&) {
    }
    if (!taken) {
      fail(importer, "Invalid data sector or allocation failure.");
      return;
    }
    importer.file_supplied += length;
  } else {
    // Every earlier piece added its sectors' worth of the file, so the new bytes start here.
    const std::size_t before = std::min<std::uint64_t>(importer.file_supplied, importer.current.size);
    const std::size_t added = importer.file_data.size() - before;
    sha256_update(importer.digest, {importer.file_data.data() + before, added});
    importer.file_supplied += (added + BLOCK - 1) / BLOCK * BLOCK;
  }
  if (importer.file_supplied >= importer.request_length) file_done(importer);
}

void disc_import_fail(DiscImporter& importer, const char* message) { fail(importer, message); }

double disc_import_progress(const DiscImporter& importer) {
  if (importer.image_size == 0) return 0.0;
  if (importer.state == QV_DISC_IMPORT_DONE) return 1.0;
  if (importer.file_count == 0) return 0.1;
  return 0.1 + 0.9 * static_cast<double>(importer.assets.size()) /
                   static_cast<double>(importer.file_count);
}
}  // namespace qv
