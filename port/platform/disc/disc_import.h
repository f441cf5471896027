// port/platform/disc/disc_import.h: the ISO 9660 importer that pulls the game's files out of a disc
// image, one requested byte range at a time.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "port/platform/files/asset_digest.h"
#include "port/platform/files/asset_list.h"
#include "port/platform/files/language.h"

namespace qv {
enum DiscImportState : std::uint8_t {
  QV_DISC_IMPORT_IDLE,
  QV_DISC_IMPORT_PROBE,
  QV_DISC_IMPORT_VOLUME,
  QV_DISC_IMPORT_DIRECTORY,
  QV_DISC_IMPORT_FILE,
  QV_DISC_IMPORT_DONE,
  QV_DISC_IMPORT_FAILED,
};

inline constexpr int DISC_IMPORT_DIRECTORIES = 128;
inline constexpr int DISC_IMPORT_FILES = 4096;

struct DiscImportEntry {
  char path[128];  // canonical name; empty for the root
  std::uint32_t first_block;
  std::uint32_t size;
};

// The importer's whole state; its driver allocates it value-initialised (zero-filled).
struct DiscImporter {
  DiscImportState state;
  Language language;  // the release required unless `any_release`
  bool any_release;   // accept any copy of the game and only report which release it is
  std::uint64_t request_offset;
  std::uint32_t request_length;  // 0 when nothing is wanted
  std::uint64_t image_size;
  std::uint32_t sector_size;    // 2352 raw or 2048 cooked
  std::uint32_t volume_blocks;  // 0 until the volume descriptor is read
  std::uint64_t file_bytes;
  char message[256];  // status while working and after success; the failure after failure
  DiscImportEntry directory_stack[DISC_IMPORT_DIRECTORIES];
  std::uint64_t directory_count;
  std::uint32_t seen_directories[DISC_IMPORT_DIRECTORIES];
  std::uint64_t seen_count;
  DiscImportEntry files[DISC_IMPORT_FILES];
  std::uint64_t file_count;
  std::uint64_t next_file;
  DiscImportEntry current;
  AssetList assets;
  // The files are read in name order and hashed as they arrive, so the set's digest is ready
  // when the last one is in.
  Sha256 digest;
  std::vector<std::uint8_t> file_data;  // the file being read
  std::uint64_t file_supplied;          // bytes of its request taken so far
  std::vector<std::uint8_t> piece;      // raw sectors of the piece being read, kept
  // When set, each file read whole is handed to the sink (false fails the import) and joins
  // `assets` by name only, its buffer kept for the next file.
  bool (*sink)(void* context, const char* path, std::span<const std::uint8_t> data);
  void* sink_context;
};

void disc_import_start(DiscImporter& importer, std::uint64_t image_size, Language language);
bool disc_import_waiting(const DiscImporter& importer);
// Hands over the bytes of the open request; ignored unless the importer is waiting.
void disc_import_supply(DiscImporter& importer, std::span<const std::uint8_t> bytes);
// A file request may also be served in pieces of whole sectors, in order: `disc_import_piece`
// gives the image offset of the next piece and the bytes to read it into (the file's own buffer
// for 2048-byte sectors, a kept buffer for raw ones; empty when it failed), and
// `disc_import_piece_read` takes what was read.
std::span<std::uint8_t> disc_import_piece(DiscImporter& importer, std::uint64_t& offset);
void disc_import_piece_read(DiscImporter& importer);
void disc_import_fail(DiscImporter& importer, const char* message);
double disc_import_progress(const DiscImporter& importer);
}  // namespace qv
