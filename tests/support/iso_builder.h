// tests/support/iso_builder.h: synthetic ISO 9660 disc images (2048-byte and raw 2352-byte
// sectors), CUE sheets, and the layout rows of the files on them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {
struct IsoFile {
  std::string path;  // "/"-separated identifiers as written on the disc, without a version
  std::string data;
};

struct IsoOptions {
  std::string volume_id = "SQXT-09412";
  char volume_pad = ' ';               // what fills the volume identifier's 32 bytes
  std::string file_version = ";1";     // appended to every file identifier
  std::string directory_version;       // appended to every directory identifier
  std::string loop_name;               // non-empty: the root lists itself again under this name
  std::uint32_t minimum_blocks = 0;    // pads the volume to at least this many blocks
};

struct IsoExtent {
  std::string name;  // canonical: upper case, identifiers without extension keep their dot
  std::uint32_t block;
  std::uint32_t size;
};

struct IsoImage {
  std::string cooked;              // 2048-byte sectors
  std::vector<IsoExtent> files;    // in byte order of their names
};

IsoImage build_iso(const std::vector<IsoFile>& files, const IsoOptions& options = {});

enum class RawSector { Form1, Form2, Mode1 };
// The same disc as 2352-byte Mode 2 Form 1 sectors (sync, header, subheader, user data, zero
// EDC/ECC); `odd` gives other sector kinds to the listed sectors.
std::string raw_sectors(const std::string& cooked,
                        const std::vector<std::pair<std::uint32_t, RawSector>>& odd = {});
// The byte of a raw image that holds byte `at` of a file starting at `block`.
std::uint64_t raw_offset(std::uint32_t block, std::uint64_t at);
// A sheet naming one BIN file with one MODE2/2352 track at 00:00:00.
std::string cue_sheet(const std::string& bin_name);

// A small game disc of `count` files (root files, a folder and a sub-folder, an identifier
// without extension "E0"), each with distinct content.
std::vector<IsoFile> sample_disc_files(int count = 12);
}  // namespace qvtest
