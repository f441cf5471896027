// port/ext/mod_assets.cpp: the kinds of game file a mod may replace, and the checks they pass.
#include "port/ext/mod_assets.h"

namespace qv::ext {
// For now: no kind of game file is offered for replacement.
std::vector<quenlor::ModAssetKind> mod_asset_kinds() { return {}; }
// For now: no replacement is measured against the disc, so no size is known.
std::optional<std::uint64_t> mod_disc_file_size(std::string_view) { return std::nullopt; }
}  // namespace qv::ext
