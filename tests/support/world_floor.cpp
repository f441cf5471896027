// tests/support/world_floor.cpp: a world tree's common files and one floor loaded as play loads them.
#include "tests/support/world_floor.h"

#include "port/platform/files/data_files.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/resources/common_resources.h"
#include "src/game/render/display.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/memory_arena.h"

namespace qvtest {
// Clears state left by an earlier load, so one process can load several worlds in turn.
void reset_resource_loaders() {
  memory_arena_reset_module_state();
  resource_file_reset_module_state();
  resources_reset_module_state();
  render_reset_module_state();
  asset_registry_reset_module_state();
  // Set after the resets so that none of them can undo the mode; the next load starts in fresh
  // mode.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
}

// Returns false only when the root is refused, before any loader state is touched.
bool load_world_floor(const std::filesystem::path& root, int floor) {
  if (!qv::data_files_set_root(root.c_str())) return false;
  reset_resource_loaders();
  display_initialize();
  common_resources_load();
  // The switch sits between the two loads: common files load in fresh mode, the floor in resident
  // mode.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_RESIDENT);
  map_resources_load(static_cast<QvFloorId>(floor), QvMapVariant{0});
  return true;
}
}  // namespace qvtest
