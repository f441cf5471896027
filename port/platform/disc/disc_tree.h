// port/platform/disc/disc_tree.h: game-file trees extracted from disc images or prepared from trees.
#pragma once
#include <optional>
#include <string>

#include "port/platform/files/asset_digest.h"
#include "port/platform/files/asset_list.h"
#include "port/platform/files/language.h"

namespace qv {
class ResourceTreeWriter;

// Runs the importer over an image (a CUE sheet names its BIN file); on success `list` holds the
// disc's files. With `any_release` every copy of the game is taken; else the language's release.
// With `tree`, each file is written there as it is read and `list` holds only the names.
bool import_image(const std::string& image, Language language, bool any_release, AssetList& list,
                  ResourceTreeWriter* tree = nullptr);
// Imports any release and says which one it is; `match` is left alone on failure.
bool disc_import_image(const std::string& image, AssetList& list, DiscMatch& match);
// Imports the language's release from an image and writes it as a tree at `folder`.
bool disc_extract(const std::string& image, const std::string& folder, Language language);
// Whether a tree is an accepted set for `wanted`; `detected` (when given) says which language it
// holds: the Japanese release passes an English check only when `detected` is given.
bool disc_verify_directory(const std::string& folder, Language wanted, Language* detected);
// Reads a tree, requires the language's release and writes it to `target` (which may be `source`).
bool disc_prepare_directory(const std::string& source, const std::string& target, Language language);
}  // namespace qv
