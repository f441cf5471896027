// port/ext/mods/mod_assets.h: the kinds of game file a mod may replace, and the checks they pass.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libquenlor/src/mods/mods.h"

namespace qv::ext {
// The file kinds a mod may replace through mod.assets, each with its check: .TIM, .SEQ, .TMD.
std::vector<quenlor::ModAssetKind> mod_asset_kinds();
// The size in bytes of a file of the disc itself by its data path; none when it cannot be opened.
std::optional<std::uint64_t> mod_disc_file_size(std::string_view path);

// Why the game could not load the bytes as a TIM image or a SEQ song (the reason after "is not a TIM
// the game can load: "), or none.
std::optional<std::string> mod_tim_refusal(std::span<const std::uint8_t> bytes);
std::optional<std::string> mod_seq_refusal(std::span<const std::uint8_t> bytes);
// Why the game could not draw the bytes as a TMD model, without a prefix, or none.
std::optional<std::string> mod_tmd_refusal(std::span<const std::uint8_t> bytes);
}  // namespace qv::ext
