// src/game/resources/common_resources.cpp: the common file "COM/COM.DAT" with its texture file, the floor's
// resource path, cell windows and map grids read from chunks.
#include "src/game/resources/common_resources.h"

#include <cstdio>
#include <cstring>

#include "port/ext/mods/mod_content.h"
#include "port/platform/host/host.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/items/equipment.h"
#include "src/game/session/game_language.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

// Loads the game-wide data once and holds the state that floor loading shares.
// qv_game_common_resources_load uploads the common textures, then walks COM/COM.DAT chunk by chunk
// with one running offset, so the order of the reads is the order of the file: model, cell
// windows, weapons, armour, magic, map objects, level growth. Only the model keeps its place in
// the arena afterwards. The grid and window loaders have a form for the live tables and one for
// tables the caller supplies. Wrong sizes or values stop the program.
char map_resource_path[QV_MAP_RESOURCE_PATH_BYTES] = "B0/";
const char map_mix_tim_filename[8] = "MIX.TIM";
QvCellWindow render_cell_windows[QV_CELL_WINDOW_YAW_COUNT];

namespace {
[[noreturn]] void fail_truncated(const char* subject, std::size_t need, std::size_t have) {
  char message[160];
  std::snprintf(message, sizeof message, "Truncated %s: need %zu bytes, have %zu.", subject, need, have);
  qv::host_fail(message);
}

// The alignment depends on the chunks before this one: a payload starts at the previous payload
// plus its size plus 4, so one odd-sized chunk flips the parity of the next.
void require_even(const char* subject, const std::uint8_t* payload) {
  if ((reinterpret_cast<std::uintptr_t>(payload) & 1) == 0) return;
  char message[160];
  std::snprintf(message, sizeof message, "Unaligned %s: requires %zu-byte alignment.", subject, std::size_t{2});
  qv::host_fail(message);
}
}  // namespace

// Writes from byte 3 on, so the floor character at byte 1 stays as it was last set. Nine bytes
// remain there, which is eight characters and the terminator; a longer name is cut. The result is
// the shared buffer, so the next call overwrites it.
const char* map_resource_path_with(const char* name) {
  std::snprintf(map_resource_path + 3, QV_MAP_RESOURCE_PATH_BYTES - 3, "%s", name);
  return map_resource_path;
}

void map_grids_load(QvResourceChunk chunk) {
  std::uint8_t* const grids[5] = {map_cell_attribute_grid.bytes(), map_floor_height_grid.bytes(),
                                  map_cell_orientation_grid.bytes(),
                                  map_collision_flag_grid.bytes(), map_collision_grid.bytes()};
  map_grids_load_into(chunk, grids);
}

void map_grids_load_into(QvResourceChunk chunk, std::uint8_t* const (&grids)[5]) {
  // The grids lie back to back without headers, and bytes after the fifth are ignored. With 10000
  // cells the orientation grid, index 2, starts at byte 20000.
  if (chunk.size < 5ull * QV_MAP_GRID_CELLS) qv::host_fail("Truncated map grids");
  for (int i = 0; i < 5; ++i) std::memcpy(grids[i], chunk.data + i * QV_MAP_GRID_CELLS, QV_MAP_GRID_CELLS);
  // Called whichever grids were the target, so also when a caller loads its own set.
  map_grids_changed();
  for (int i = 0; i < QV_MAP_GRID_CELLS; ++i) {
    // Index 2 is the orientation grid in the order map_grids_load passes them, and each cell must
    // hold 1 to 4.
    if (grids[2][i] < 1 || grids[2][i] > 4) qv::host_fail("Invalid map cell orientation");
  }
}

void cell_windows_load(QvResourceChunk chunk) { cell_windows_load_into(chunk, render_cell_windows); }

void cell_windows_load_into(QvResourceChunk chunk, QvCellWindow (&out)[QV_CELL_WINDOW_YAW_COUNT]) {
  // All sixteen windows are decoded and checked here first, so out is written only once the whole
  // chunk has passed. Each takes 8 bytes of header and 196 cells, 204 in all, or 3264 bytes for
  // the set.
  QvCellWindow windows[QV_CELL_WINDOW_YAW_COUNT];
  try {
    qv::codec::Reader in = qv::codec::reader_of(Bytes{chunk.data, chunk.size});
    for (QvCellWindow& w : windows) {
      w.width = qv::codec::read_u16(in);
      w.height = qv::codec::read_u16(in);
      w.origin_x = qv::codec::read_u16(in);
      w.origin_z = qv::codec::read_u16(in);
      const Bytes cells = qv::codec::read_bytes(in, QV_CELL_WINDOW_CELLS);
      std::memcpy(w.cells, cells.data, QV_CELL_WINDOW_CELLS);
      // The used part may be smaller than the array but not larger: 14 by 14 fills the 196 cells
      // exactly, 15 by 14 is refused.
      if (w.width == 0 || w.height == 0 || w.width * w.height > QV_CELL_WINDOW_CELLS) {
        throw qv::codec::Error("invalid cell-window dimensions");
      }
      if (w.origin_x >= w.width || w.origin_z >= w.height) throw qv::codec::Error("invalid cell-window origin");
      // Checks all 196 cells, including those beyond width times height.
      for (std::uint8_t v : w.cells) {
        if (v > QV_CELL_WINDOW_NEAR) throw qv::codec::Error("invalid cell visibility");
      }
    }
  } catch (const qv::codec::Error& error) {
    error.report();
    qv::host_fail("Invalid cell-window resource");
  }
  std::memcpy(out, windows, sizeof windows);
}

void qv_game_common_resources_load() {
  game_show_language_as_game();
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  resource_file_load_allocated(&memory_arena, &data, "COM/MIX.TIM", &size);
  tim_upload_images(data, size);
  memory_release_last(&memory_arena);

  resource_file_load_allocated(&memory_arena, &data, "COM/COM.DAT", &size);
  const Bytes file{data, size};
  std::uint64_t offset = 0;
  const QvResourceChunk model = resource_chunk_read(file, offset);
  asset_registry_set(QV_ASSET_SLOT_COMMON, model.data, model.size);
  cell_windows_load(resource_chunk_read(file, offset));

  // Counts from a chunk's payload to the end of the file instead of the end of the chunk. In a
  // file of 10000 bytes with the payload at 9000 it gives 1000, too few for the 1176 bytes of
  // armour.
  const auto to_end = [&](const QvResourceChunk& c) { return static_cast<std::size_t>(data + size - c.data); };
  const QvResourceChunk weapons = resource_chunk_read(file, offset);
  if (weapons.size < 704) fail_truncated("resource record", 704, weapons.size);
  require_even("resource record", weapons.data);
  weapon_records_load_and_mirror_angles(weapons.data);

  // The armour and map-object tables may run on into the chunks after theirs.
  const QvResourceChunk armor = resource_chunk_read(file, offset);
  if (to_end(armor) < 1176) fail_truncated("COM/COM.DAT armor table", 1176, to_end(armor));
  require_even("COM/COM.DAT armor table", armor.data);
  armor_records_load(armor.data);

  const QvResourceChunk magic = resource_chunk_read(file, offset);
  if (magic.size < 480) fail_truncated("resource record", 480, magic.size);
  require_even("resource record", magic.data);
  magic_load_records(reinterpret_cast<const QvMagicTable*>(magic.data));

  const QvResourceChunk objects = resource_chunk_read(file, offset);
  if (to_end(objects) < 1280) fail_truncated("COM/COM.DAT map-object table", 1280, to_end(objects));
  require_even("COM/COM.DAT map-object table", objects.data);
  map_object_definitions_load(objects.data);

  const QvResourceChunk growth = resource_chunk_read(file, offset);
  if (growth.size < QV_PLAYER_LEVEL_GROWTH_BYTES) qv::host_fail("Truncated player level growth table");
  static_assert(sizeof player_level_growth_table == QV_PLAYER_LEVEL_GROWTH_BYTES);
  std::memcpy(player_level_growth_table, growth.data, QV_PLAYER_LEVEL_GROWTH_BYTES);
  // Has to follow the copy, which overwrites the whole table and any rule changes already applied
  // to it.
  qv::mods_rules_reapply(qv::MOD_RULES_LEVEL_GROWTH);

  memory_release_last(&memory_arena);
  // The cursor is set by hand after the release, to 16 bytes past the model. Slot
  // QV_ASSET_SLOT_COMMON was filled from that memory, while the space of the later chunks is free
  // for reuse. A model of 1000 bytes, whose payload starts at byte 4, puts the cursor at byte 1020
  // of the file's block.
  memory_arena.cursor = const_cast<std::uint8_t*>(model.data + model.size + 16);
}

void resources_reset_module_state() {
  game_language_reset_module_state();
  qv::restore_initial_value(map_resource_path);
  qv::restore_initial_value(render_cell_windows);
  qv::restore_initial_value(map_cell_attribute_grid);
  qv::restore_initial_value(map_floor_height_grid);
  qv::restore_initial_value(map_cell_orientation_grid);
  qv::restore_initial_value(map_collision_flag_grid);
  qv::restore_initial_value(map_collision_grid);
  // Comes after the five grids are restored, as in map_grids_load_into, so the change is announced
  // with the final contents in place.
  map_grids_changed();
}
