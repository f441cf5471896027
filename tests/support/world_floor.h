// tests/support/world_floor.h: a world tree's common files and one floor loaded as play loads them.
#pragma once
#include <filesystem>

namespace qvtest {
// Resets the arena, the resource files, the loaders, the renderer and the asset registry, and
// makes the arena hand out fresh blocks, as a start does before the common files are loaded.
void reset_resource_loaders();
// Resets the loaders, sets up the display, loads the common files and `floor` of the tree at `root`
// (its first map). False when the tree cannot be used as the data root.
bool load_world_floor(const std::filesystem::path& root, int floor);
}  // namespace qvtest
