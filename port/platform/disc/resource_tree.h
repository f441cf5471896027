// port/platform/disc/resource_tree.h: game-file trees on disk, written whole and swapped in.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "port/platform/files/asset_list.h"

namespace qv {
// Writes the list as a tree at `folder`: first into a fresh private `folder`.partial-XXXXXX, then a
// previous tree there is moved to `folder`.old (or .old-2, ... when that name is taken) and the new
// one takes its name. A folder there that holds anything but game files is refused. On failure
// the old tree is back at its name.
bool resource_tree_write(const AssetList& list, const std::string& folder);
// The same tree written file by file as the files come (an extraction that keeps none of them in
// memory): `add` writes each into the private folder, and `finish` checks the target against the
// set's names and swaps the tree in as above. A tree not finished is removed.
class ResourceTreeWriter {
 public:
  explicit ResourceTreeWriter(const std::string& folder);
  ~ResourceTreeWriter();
  ResourceTreeWriter(const ResourceTreeWriter&) = delete;
  ResourceTreeWriter& operator=(const ResourceTreeWriter&) = delete;
  bool add(const char* name, std::span<const std::uint8_t> data);  // false: said why; stop
  bool finish(const AssetList& names);

 private:
  bool begin();  // makes the private folder at the first file
  std::string m_folder;
  std::filesystem::path m_target;
  std::filesystem::path m_partial;  // empty until the first file, and once finished or failed
  bool m_failed = false;
};
// Appends the files of the disc layout, read from the tree, to the list. Silent on failure.
bool resource_tree_read(const std::string& folder, AssetList& list);
}  // namespace qv
