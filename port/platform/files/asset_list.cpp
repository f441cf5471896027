// port/platform/files/asset_list.cpp: game files held in memory by canonical name.
#include "port/platform/files/asset_list.h"

#include <cstring>
#include <new>

namespace qv {
namespace {
// Stores files under one canonical spelling, so different spellings of a disc path reach the same
// entry. Both appending and finding pass the name through asset_path, which drops the device
// prefix, rewrites characters into a fixed buffer and then checks each component. Lookup is a
// linear search.
bool is_prefix_letter(char c) {
  switch (c) {
    case 'c': case 'd': case 'r': case 'o': case 'm':
    case 'C': case 'D': case 'R': case 'O': case 'M':
      return true;
    default:
      return false;
  }
}

// Skips a device prefix such as "cdrom:" made only of the letters of that word.
std::string_view skip_device(std::string_view name) {
  std::size_t at = 0;
  while (at < name.size() && is_prefix_letter(name[at])) ++at;
  // The letters count as a prefix only when a colon follows, so "COM/A.DAT" stays whole.
  if (at < name.size() && name[at] == ':') return name.substr(at + 1);
  return name;
}
}  // namespace

bool asset_path(std::span<char> out, std::string_view name) {
  name = skip_device(name);
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
  std::size_t length = 0;
  // For example "cdrom:\qv\com\com.dat;1" has lost its prefix and first separator by now, and
  // comes out as "QV/COM/COM.DAT".
  for (const char raw : name) {
    if (raw == ';') break;
    char c = raw == '\\' ? '/' : raw;
    if (c == ':' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
      return false;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The extra one keeps room for the NUL, so a 128-byte buffer takes at most 127 characters.
    if (length + 1 >= out.size()) return false;
    out[length++] = c;
  }
  if (length == 0) return false;
  out[length] = '\0';
  std::string_view result(out.data(), length);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = result.find('/', start);
    const std::string_view part =
        result.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

Asset* assets_find(AssetList& list, std::string_view name) {
  char canonical[128];
  if (!asset_path(canonical, name)) return nullptr;
  for (Asset& asset : list) {
    if (std::strcmp(asset.name, canonical) == 0) return &asset;
  }
  return nullptr;
}

bool assets_append(AssetList& list, std::string_view name, std::vector<std::uint8_t>&& data) {
  Asset asset{};
  if (!asset_path(asset.name, name)) return false;
  // Canonicalising the canonical name again changes nothing, so this finds a duplicate under any
  // spelling.
  if (assets_find(list, asset.name) != nullptr) return false;
  try {
    asset.data = std::move(data);
    list.push_back(std::move(asset));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
}  // namespace qv
