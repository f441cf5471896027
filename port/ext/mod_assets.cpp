// port/ext/mod_assets.cpp: the kinds of game file a mod may replace, and the checks they pass.
#include "port/ext/mod_assets.h"

#include <string>

#include "port/platform/data_files.h"

namespace qv::ext {
// For now: no kind of game file is offered for replacement until the game's file checks exist.
std::vector<quenlor::ModAssetKind> mod_asset_kinds() { return {}; }

std::optional<std::uint64_t> mod_disc_file_size(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  // The disc's own file only: the checked open refuses absolute paths, ".." and anything that is
  // not a plain path under the data root, and never answers with a mod's replacement.
  DataFile file;
  if (data_file_open_disc(&file, std::string(path).c_str()) != FileResult::Ok) return std::nullopt;
  const std::uint64_t size = file.size;
  data_file_close(&file);
  return size;
}
}  // namespace qv::ext
