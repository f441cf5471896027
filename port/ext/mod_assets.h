// port/ext/mod_assets.h: the kinds of game file a mod may replace, and the checks they pass.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libquenlor/src/mods.h"

namespace qv::ext {
// The file kinds a mod may replace through mod.assets, each with its check.
std::vector<quenlor::ModAssetKind> mod_asset_kinds();
// The size in bytes of a file of the disc itself by its data path; none when it cannot be opened.
std::optional<std::uint64_t> mod_disc_file_size(std::string_view path);
}  // namespace qv::ext
