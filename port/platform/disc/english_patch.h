// port/platform/disc/english_patch.h: the English patch: reading a chosen patch file, applying a
// PPF 3.0 patch to the Japanese files, and whether a file set suits a language.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "port/platform/files/asset_list.h"
#include "port/platform/files/language.h"

namespace qv {
// Reads a PPF file, or the largest ".ppf" inside a RAR or ZIP archive, of at most 64 MiB.
bool translation_read_patch(const char* path, std::vector<std::uint8_t>& patch, std::string& error);
// Turns the Japanese release's files into the English v1.0 release in place. After a failure the
// list is neither release and the caller discards it.
bool translation_apply_ppf(AssetList& list, std::span<const std::uint8_t> patch, std::string& error);
// None when the list is the language's release; else the sentence for the player.
std::optional<std::string> assets_prepare_language(AssetList& list, Language language,
                                                   const char* known_full = nullptr);
bool translation_available();  // false: the English files come only from the patch
}  // namespace qv
