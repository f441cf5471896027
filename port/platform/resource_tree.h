// port/platform/resource_tree.h: game-file trees on disk, written whole and swapped in.
#pragma once
#include <string>

#include "port/platform/asset_list.h"

namespace qv {
// Writes the list as a tree at `folder`: first into a fresh private `folder`.partial-XXXXXX, then a
// previous tree there is moved to `folder`.old (or .old-2, ... when that name is taken) and the new
// one takes its name. A folder there that holds anything but game files is refused. On failure
// the old tree is back at its name.
bool resource_tree_write(const AssetList& list, const std::string& folder);
// Appends the files of the disc layout, read from the tree, to the list. Silent on failure.
bool resource_tree_read(const std::string& folder, AssetList& list);
}  // namespace qv
