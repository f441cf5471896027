// src/cutscene/cutscene_resources.cpp: the cutscenes' files under "B0/" and each scene's loader, the
// cutscene graphics record with its display and render set-up, the cutscene map, and the pool of
// 32 scene entities placed from the files.
#include "src/cutscene/cutscene_resources.h"

#include <cstring>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "src/cutscene/cutscene_audio.h"
#include "src/cutscene/cutscene_render.h"
#include "src/game/render/display.h"
#include "src/game/render/lighting.h"
#include "src/game/render/model_asset.h"
#include "src/game/resources/resource_file.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

namespace {
// Loads each scene's files into one shared memory arena, splits them into chunks and hands these
// to the sound bank, the map grids, the floor items, the entity pool and the model slots; it also
// sets up the record the cutscenes draw from. A scene's loader starts by resetting the arena.
// Order matters between loaders: scene 1 and the ending save an arena cursor, which scene 3 and
// the ending sequence put back. Within scene 0 the map grids come before the placements, which
// read floor heights from them.
MATRIX rows(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d, std::int16_t e,
            std::int16_t f, std::int16_t g, std::int16_t h, std::int16_t i) {
  return MATRIX{{{a, b, c}, {d, e, f}, {g, h, i}}, {0, 0, 0}};
}

// Each row weighs the three lights for one colour channel, so three equal rows give grey light.
MATRIX all(std::int16_t a, std::int16_t b, std::int16_t c) { return rows(a, b, c, a, b, c, a, b, c); }

// One file in the arena, its bytes and where its chunks start.
struct LoadedFile {
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  Bytes bytes() const { return Bytes{data, size}; }
};

// The returned pointer is into the arena, so the bytes last only until the allocation is released
// or the cursor is moved back over them.
LoadedFile load(const char* name) {
  LoadedFile file;
  resource_file_load_allocated(&cutscene_memory_arena, &file.data, name, &file.size);
  return file;
}

// Walks the first `count` chunks; every header and payload is checked against the file.
struct ChunkWalk {
  QvResourceChunk chunks[5] = {};
  std::uint64_t starts[5] = {};
};

// The read moves offset on to the next chunk, so each start is noted before it. count can be at
// most 5, the size of the arrays; entries past count stay zero.
ChunkWalk walk(const LoadedFile& file, int count) {
  ChunkWalk w;
  std::uint64_t offset = 0;
  for (int i = 0; i < count; ++i) {
    w.starts[i] = offset;
    w.chunks[i] = resource_chunk_read(file.bytes(), offset);
  }
  return w;
}

void load_sound_bank(const LoadedFile& file) {
  cutscene_audio_load_vab(audio_bank_resource(file.data, file.size));
}

// Keeps the bank head resident: the cursor goes 16 bytes past the start of the second chunk.
void keep_bank_head(const LoadedFile& file, const ChunkWalk& w) {
  // Bytes below the cursor survive later loads, and the rest of the container is given up. With
  // the second chunk at 0x800, the cursor lands 0x810 into the file.
  cutscene_memory_arena.cursor = file.data + w.starts[1] + 16;
}

void register_entities(const QvResourceChunk& chunk, int slot) {
  tmd_register(cutscene_tmd_context(), slot, chunk.data, chunk.size);
}

// The sequence plays the bank's sounds, so it is stopped before the bank is closed.
void close_scene_bank() {
  audio_stop_sequence(QV_AUDIO_STOP_IMMEDIATE);
  audio_close_vab(&cutscene_audio_state);
}
}  // namespace

// Indexed by QvOpenColorPreset, so the order has to follow the enum. Entry 3 has weights in the
// first two rows only, a mix of red and green; entry 4 has only the middle row, pure green.
MATRIX cutscene_color_matrix_table[QV_OPEN_COLOR_COUNT] = {
    all(2000, 700, 4000),
    all(0, 0, 0),
    all(4095, 4095, 4095),
    rows(170, 682, 682, 170, 341, 341, 0, 0, 0),
    rows(0, 0, 0, 375, 375, 375, 0, 0, 0),
};

QvGraphicsRuntimeOpen open_graphics_runtime;
QvMapCells<QvMapAttribute> cutscene_map_cell_attribute_grid;
QvMapCells<unsigned char> cutscene_map_floor_height_grid;
QvMapCells<QvMapOrientation> cutscene_map_cell_orientation_grid;
QvMapCells<QvMapCellKind> cutscene_map_collision_grid;
QvOpeningSceneCells opening_scene_cells;
char opening_ending_sequence_path[QV_OPENING_PATH_BYTES] = "B0/END.";
std::uint8_t* opening_scene1_arena_cursor;
std::uint8_t* opening_ending_arena_cursor;
QvOpeningEntityState opening_entity_state;

// The projection shift is still 0 and the active cell window null here;
// cutscene_display_initialize sets the shift afterwards.
QvGraphicsRuntimeOpen cutscene_graphics_record() {
  QvGraphicsRuntimeOpen record{};
  display_set_frame_defaults(&record.display_state, &record.render_state);
  return record;
}

// The context holds pointers into open_graphics_runtime, so models registered or selected through
// it change the record itself.
QvTmdContext cutscene_tmd_context() {
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  return {g.tmd_state.slots, QV_OPENING_TMD_SLOT_COUNT, &g.tmd_state.current_tmd, &g.vertex_source,
          g.tmd_projected_vertices};
}

void qv_game_cutscene_display_initialize(Cutscene cutscene) {
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  QvRenderState& rs = g.render_state;
  display_set_frame_defaults(&g.display_state, &rs);
  // The intro hands over one frame without faces, in the default style, before the render set-up
  // below starts loading files.
  if (cutscene == Intro) {
    const qv::FaceList empty{{}, g.display_state.frame_style};
    qv::host_present_faces(&empty);
  }
  rs.lighting.back_r = rs.lighting.back_g = rs.lighting.back_b = 0;
  cutscene_lighting_set_active_color_matrix(QV_OPEN_COLOR_DEFAULT);
  rs.lighting.far_r = rs.lighting.far_g = rs.lighting.far_b = 0;
  rs.fog_near_distance = 11000;
  rs.projection.fog_near = 11000;
  // The ending scroll raises this to 2 and does not put it back, so each set-up has to return it
  // to 1.
  g.tmd_projection_shift = 1;
  cutscene_render_initialize();
}

void qv_game_cutscene_render_initialize() {
  QvGraphicsRuntimeOpen& g = open_graphics_runtime;
  QvRenderState& rs = g.render_state;
  g.display_state.buffer_index = QV_DISPLAY_BUFFER_UNINITIALIZED;
  const LoadedFile windows = load("B0/RTBL.");
  cell_windows_load_into({windows.data, windows.size}, opening_scene_cells.windows);
  // This frees the newest allocation, so it has to come before the image buffer is allocated;
  // afterwards it would free the buffer instead.
  memory_release_last(&cutscene_memory_arena);
  g.display_state.asset_load_buffer = memory_allocate(&cutscene_memory_arena, QV_CUTSCENE_IMAGE_BUFFER_BYTES);
  g.display_state.asset_load_capacity = QV_CUTSCENE_IMAGE_BUFFER_BYTES;
  g.floor_item_state.count = 0;
  for (int k = 0; k < 4; ++k) {
    rs.quadrant_matrices[k] = MATRIX{};
    // Angles count 4096 to a full turn, so k * 1024 is a quarter turn each: k = 3 gives 3072, or
    // 270 degrees.
    matrix_set_rotation_y(static_cast<std::int16_t>(k * 1024), rs.quadrant_matrices[k]);
  }
  rs.light_matrix = rows(3800, -2800, 0, -3000, -3600, -3400, -1300, 2700, 800);
  for (int k = 0; k < 4; ++k) {
    // The light directions are turned once for each quarter turn a cell can have. A later change
    // to rs.light_matrix does not reach these four products; they would have to be built again.
    qv::matrix_multiply_rotation(rs.light_matrix, rs.quadrant_matrices[k], g.light_quadrant_matrices[k]);
  }
  g.floor_item_state.material_template = render_material(832, 0, 0, 488, 1);
}

void qv_game_cutscene_lighting_set_active_color_matrix(QvOpenColorPreset preset) {
  // A preset of 5 or more falls back to entry 0, the default colours.
  const MATRIX& m = cutscene_color_matrix_table[preset < QV_OPEN_COLOR_COUNT ? preset : 0];
  lighting_set_color_matrix(&open_graphics_runtime.render_state, m, m, 0);
}

void cutscene_upload_tim_file(const char* name) {
  const LoadedFile file = load(name);
  tim_upload_images(file.data, file.size);
  memory_release_last(&cutscene_memory_arena);
}

void qv_game_opening_resources_load_scene0() {
  // The bank goes before the reset, because the reset gives up the arena memory that holds its
  // head.
  close_scene_bank();
  memory_allocation_reset(&cutscene_memory_arena);
  const LoadedFile mixa = load("B0/MIXA0.");
  load_sound_bank(mixa);
  const ChunkWalk w = walk(mixa, 5);
  // The order of the pointers is the order of the grids in the chunk, so the two collision grids
  // must not be swapped.
  std::uint8_t* const grids[5] = {
      cutscene_map_cell_attribute_grid.bytes(), cutscene_map_floor_height_grid.bytes(),
      cutscene_map_cell_orientation_grid.bytes(), opening_scene_cells.collision_flags.bytes(),
      cutscene_map_collision_grid.bytes()};
  map_grids_load_into(w.chunks[2], grids);
  QvFloorItemStateOpen& items = open_graphics_runtime.floor_item_state;
  // Floor items are placed on the height grid, as are the entities below with base 0, so both must
  // follow map_grids_load_into.
  item_load_floor_placements({&items.count, items.items}, cutscene_map_floor_height_grid.bytes(),
                             w.chunks[3].data, w.chunks[3].size);
  opening_entity_pool_load_placements({w.chunks[4].data, w.chunks[4].size}, 0);
  memory_release_last(&cutscene_memory_arena);
  // Set after the release, so that this cursor is the one that stands. Only addresses from the
  // container are used here, not its contents.
  keep_bank_head(mixa, w);
  audio_play_sequence_file("B0/OPEN0.");
  const LoadedFile mixb = load("B0/MIXB0.");
  const ChunkWalk models = walk(mixb, 2);
  // The file has the entity models first and the map cells' models second, hence slot 1 before
  // slot 0.
  register_entities(models.chunks[0], 1);
  register_entities(models.chunks[1], 0);
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_HEAP);
}

void qv_game_opening_resources_load_scene1() {
  close_scene_bank();
  memory_allocation_reset(&cutscene_memory_arena);
  const LoadedFile mixa = load("B0/MIXA1.");
  load_sound_bank(mixa);
  const ChunkWalk w = walk(mixa, 2);
  memory_release_last(&cutscene_memory_arena);
  keep_bank_head(mixa, w);
  // Saved above the kept bank head, so scene 3 can reuse everything after it without touching the
  // bank.
  opening_scene1_arena_cursor = cutscene_memory_arena.cursor;
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_HEAP);
  audio_play_sequence_file("B0/OPEN1.");
}

void qv_game_opening_resources_load_scene3() {
  memory_allocation_reset(&cutscene_memory_arena);
  // Scene 1 must have been loaded before, or this cursor is null. Its sound bank is neither closed
  // nor replaced here, so the new sequence plays with it.
  cutscene_memory_arena.cursor = opening_scene1_arena_cursor;
  audio_play_sequence_file("B0/OPEN3.");
  cutscene_upload_tim_file("B0/MIX3.");
  const LoadedFile mixa = load("B0/MIXA3.");
  const ChunkWalk w = walk(mixa, 1);
  opening_entity_pool_load_placements({w.chunks[0].data, w.chunks[0].size}, -10000);
  memory_release_last(&cutscene_memory_arena);
  const LoadedFile mixb = load("B0/MIXB3.");
  register_entities(walk(mixb, 1).chunks[0], 1);
  memory_release_last(&cutscene_memory_arena);
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_HEAP);
}

void qv_game_opening_resources_load_ending() {
  memory_allocation_reset(&cutscene_memory_arena);
  cutscene_upload_tim_file("B0/MIX9.");
  const LoadedFile mixa = load("B0/MIXAE.");
  load_sound_bank(mixa);
  const ChunkWalk w = walk(mixa, 3);
  opening_entity_pool_load_placements({w.chunks[2].data, w.chunks[2].size}, -10000);
  memory_release_last(&cutscene_memory_arena);
  keep_bank_head(mixa, w);
  audio_play_sequence_file(opening_ending_sequence_path);
  const LoadedFile mixb = load("B0/MIXBE.");
  register_entities(walk(mixb, 1).chunks[0], 1);
  // Saved while the model file is still allocated, so the ending sequence loads above both the
  // bank head and these models.
  opening_ending_arena_cursor = cutscene_memory_arena.cursor;
  memory_set_allocation_mode(&cutscene_memory_arena, QV_MEMORY_ALLOCATION_MODE_HEAP);
}

// Leaves the arena cursor and the music alone and refills the whole pool, so entities of the
// previous scene have to be looked up anew.
void qv_game_opening_resources_load_ending_entities() {
  const LoadedFile mixa = load("B0/MIXAF.");
  const ChunkWalk w = walk(mixa, 1);
  opening_entity_pool_load_placements({w.chunks[0].data, w.chunks[0].size}, -10000);
  memory_release_last(&cutscene_memory_arena);
}

void qv_game_opening_resources_load_ending_sequence() {
  close_scene_bank();
  memory_allocation_reset(&cutscene_memory_arena);
  cutscene_memory_arena.cursor = opening_ending_arena_cursor;
  const LoadedFile mixa = load("B0/MIXAG.");
  load_sound_bank(mixa);
  const ChunkWalk w = walk(mixa, 1);
  memory_release_last(&cutscene_memory_arena);
  keep_bank_head(mixa, w);
  audio_play_sequence_file("B0/ENDG.");
}

void qv_game_opening_entity_pool_reset() {
  // Only the id marks a slot as free; position, rotation and scale keep their old values.
  for (QvOpeningEntity& entity : opening_entity_state.entities) entity.object_id = QV_OPENING_ENTITY_FREE;
  opening_entity_state.unknown_control_50a = 0;
  opening_entity_state.unknown_control_50c = 0;
  opening_entity_state.unknown_control_50e = 0;
}

// Heights grow more negative upwards. With base 0, a floor byte of 5 and an offset of -50 give
// -550; with base -10000, an offset of 1500 gives -8500.
void opening_entity_pool_load_placements(std::span<const std::uint8_t> chunk, std::int32_t base) {
  QvObjectPlacementData records[QV_OPENING_ENTITY_COUNT];
  std::size_t count = 0;
  // With base 0 the first limit is 100, because the floor grid is read at row * 100 + column.
  const QvPlacementLimits limits{base == 0 ? 100 : 256, 256, 2000};
  try {
    // The whole chunk is decoded before any slot changes, so a bad record cannot leave the pool
    // half filled.
    count = qv_object_placements_decode(Bytes{chunk.data(), chunk.size()}, limits, records);
  } catch (const qv::codec::Error& error) {
    error.report();
    qv::host_fail("Invalid opening entity placements");
  }
  const auto word = [](const std::uint8_t* r, int at) {
    // Low byte first, then read as signed: 0x18, 0xFC is 0xFC18, or -1000.
    return static_cast<std::int16_t>(r[at] | r[at + 1] << 8);
  };
  for (std::size_t i = 0; i < QV_OPENING_ENTITY_COUNT; ++i) {
    QvOpeningEntity& e = opening_entity_state.entities[i];
    if (i >= count) {
      // Used slots are packed at the front, which opening_entity_find_by_object_id relies on.
      e.object_id = QV_OPENING_ENTITY_FREE;
      continue;
    }
    const std::uint8_t* r = records[i].bytes;
    e.object_id = static_cast<QvOpeningModelId>(r[0]);
    // The record keeps the cell row in byte 2 and the column in byte 3.
    e.cell_z = r[2];
    e.cell_x = r[3];
    // The mask wraps the yaw into one turn: -1024 becomes 3072.
    e.rotation = {0, static_cast<std::int16_t>(static_cast<std::uint16_t>(word(r, 4)) & 4095), 0, 0};
    // A cell is 2000 units wide, so column 3 with offset 500 gives x = 6500. The record has the z
    // offset at byte 6, before the x offset at byte 8.
    e.position.vx = e.cell_x * 2000 + word(r, 8);
    e.position.vz = e.cell_z * 2000 + word(r, 6);
    // Cells of 100 and beyond have no floor height; only the floor placements (base 0) read it.
    e.position.vy = base != 0 ? word(r, 10) + base
                              : word(r, 10) - cutscene_map_floor_height_grid[e.cell_z * 100 + e.cell_x] * 100;
    e.scale = {4096, 4096, 4096, 0};
  }
}

QvOpeningEntity* opening_entity_find_by_object_id(std::span<QvOpeningEntity> entities, QvOpeningModelId id) {
  for (QvOpeningEntity& entity : entities) {
    // The search ends at the first free slot, so freeing an entity hides those behind it, and
    // asking for the free id itself gives null.
    if (entity.object_id == QV_OPENING_ENTITY_FREE) return nullptr;
    if (entity.object_id == id) return &entity;
  }
  return nullptr;
}

// The two saved cursors go back to null, so scene 1 and the ending must be loaded again before the
// loaders that use them.
void cutscene_resources_reset_module_state() {
  qv::restore_initial_value(opening_initial_tim_path);
  qv::restore_initial_value(opening_ending_sequence_path);
  qv::restore_initial_value(opening_scene1_arena_cursor);
  qv::restore_initial_value(opening_ending_arena_cursor);
  qv::restore_initial_value(cutscene_map_cell_attribute_grid);
  qv::restore_initial_value(cutscene_map_floor_height_grid);
  qv::restore_initial_value(cutscene_map_cell_orientation_grid);
  qv::restore_initial_value(cutscene_map_collision_grid);
}

void render_init_reset_module_state() {
  qv::restore_initial_value(cutscene_color_matrix_table);
  qv::restore_initial_value(floor_item_light_matrix);
  qv::restore_initial_value(open_graphics_runtime);
}

void cutscene_render_map_cells_reset_module_state() { qv::restore_initial_value(opening_scene_cells); }

void opening_entity_pool_reset_module_state() { qv::restore_initial_value(opening_entity_state); }
