// port/platform/resource_tree.h: game-file trees on disk, written whole and swapped in.
#pragma once
#include <string>

#include "port/platform/asset_list.h"

namespace qv {
// Writes the list as a tree at `folder`: first as `folder`.partial, then the old tree is moved to
// `folder`.old and the new one takes its name. On failure the old tree is back at its name.
bool resource_tree_write(const AssetList& list, const std::string& folder);
// Appends the files of the disc layout, read from the tree, to the list. Silent on failure.
bool resource_tree_read(const std::string& folder, AssetList& list);
}  // namespace qv
