// port/platform/files/asset_list.h: game files held in memory by canonical name.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv {
// One game file: its canonical name ("QV/COM/COM.DAT", "E0.") and its bytes.
struct Asset {
  char name[128];
  std::vector<std::uint8_t> data;
};
// In order of appending until a digest sorts it by name; names are unique.
using AssetList = std::vector<Asset>;

// Writes the canonical form of a disc path: no "cdrom:" prefix or leading separators, "/"
// separators, upper case, no ";" version suffix. False for ":", bytes outside 0x20..0x7E, empty,
// ".", ".." or empty components, or a result that does not fit `out` with its NUL.
bool asset_path(std::span<char> out, std::string_view name);
// False when the name is not canonicalisable, already listed, or memory runs out.
bool assets_append(AssetList& list, std::string_view name, std::vector<std::uint8_t>&& data);
Asset* assets_find(AssetList& list, std::string_view name);
}  // namespace qv
