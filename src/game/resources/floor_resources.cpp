// src/game/resources/floor_resources.cpp: a floor's files ("MIX.TIM", "MIXA.DAT", "MIXB.DAT" and a variant's
// models) loaded into the grids, pools, sound bank, model slots and video memory.
#include "src/game/resources/floor_resources.h"

#include <cstdio>

#include "port/platform/host/host.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/session/audio.h"
#include "src/game/resources/common_resources.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "src/game/render/tim_upload.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"
#include "src/lib/tmd.h"

// Replaces everything that belongs to a floor in one fixed sequence. qv_game_map_resources_load
// drops the old floor's state, resets the arena, points the shared resource path at the new folder
// and then loads textures, MIXA.DAT and MIXB.DAT, reading chunks in file order. The model bank at
// slot 0 comes either from MIXB.DAT or, for a floor with a variant, from a separate file in
// map_variant_model_buffer. That buffer lies in the arena, so the pointer is valid only until the
// next arena reset.
std::uint8_t* map_variant_model_buffer;

void qv_game_map_resource_path_set_floor(QvFloorId floor) {
  // Changes only the character between "B" and "/": floor 5 gives "B5/", floor 6 gives "BA/",
  // floor 8 gives "BC/".
  map_resource_path[1] = static_cast<char>(floor < 6 ? '0' + floor : 'A' + (floor - 6));
}

void qv_game_audio_play_current_map_sequence() {
  const std::int32_t floor = player_state.progress_state.current_floor;
  const int level = player_state.progress_state.level;
  // The second sequence starts at level 15 on floor 1 and level 25 on floor 2, so level 14 on
  // floor 1 still plays sequence 0. On floor 5 the variant decides, not the level.
  const bool second = (floor == 1 && level >= 15) || (floor == 2 && level >= 25) ||
                      (floor == 5 && player_state.map_variant == 3);
  audio_play_map_sequence(second ? 1 : 0);
}

// Needs map_variant_model_buffer to be allocated and the floor's folder set in the path;
// qv_game_map_resources_load does both before calling it.
void qv_game_map_variant_assets_load() {
  char name[16];
  // The remainder keeps the number to one digit, so "CHR3.MIM" is exactly the eight characters the
  // path buffer has room for.
  std::snprintf(name, sizeof name, "CHR%d.MIM", player_state.map_variant % 10);
  const char* path = map_resource_path_with(name);
  std::uint64_t size = 0;
  if (resource_file_load_into(map_variant_model_buffer, QV_MAP_VARIANT_BUFFER_BYTES, path, &size)) {
    char message[64];
    std::snprintf(message, sizeof message, "Cannot load required resource QV/%s.", path);
    qv::host_fail(message);
  }
  asset_registry_load_tmd_archive(0, map_variant_model_buffer, size);
}

void qv_game_map_resources_load(QvFloorId floor, QvMapVariant variant) {
  audio_stop_sequence_fade();
  asset_registry_clear_floor();
  effect_pool_reset();
  // The slots and effects of the old floor are cleared before this reset, because models are used
  // in place and their memory is about to be reused.
  memory_allocation_reset(&memory_arena);
  map_resource_path_set_floor(floor);
  map_variant_model_buffer = nullptr;

  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  resource_file_load_allocated(&memory_arena, &data, map_resource_path_with(map_mix_tim_filename), &size);
  tim_upload_images(data, size);
  memory_release_last(&memory_arena);

  resource_file_load_allocated(&memory_arena, &data, map_resource_path_with("MIXA.DAT"), &size);
  const Bytes mixa{data, size};
  audio_load_vab(audio_bank_resource(data, size));
  std::uint64_t offset = 0;
  const QvResourceChunk bank_header = resource_chunk_read(mixa, offset);
  // The result is dropped on purpose: the call moves the offset past the second chunk, so that the
  // next read yields the grids.
  resource_chunk_read(mixa, offset);
  audio_play_current_map_sequence();
  map_grids_load(resource_chunk_read(mixa, offset));
  const QvResourceChunk items = resource_chunk_read(mixa, offset);
  // Takes the floor height grid as input, so the grids must be loaded first.
  item_load_floor_placements(
      {&game_graphics_runtime.floor_item_count, game_graphics_runtime.floor_items},
      map_floor_height_grid.bytes(), items.data, items.size);
  const QvResourceChunk objects = resource_chunk_read(mixa, offset);
  map_object_pool_load(objects.data, objects.size);
  const QvResourceChunk actors = resource_chunk_read(mixa, offset);
  actor_pool_load_placements(actors.data, actors.size);
  const QvResourceChunk definitions = resource_chunk_read(mixa, offset);
  actor_definitions_load(definitions.data, definitions.size);
  const QvResourceChunk events = resource_chunk_read(mixa, offset);
  map_event_pool_load(events.data, events.size);
  memory_release_last(&memory_arena);
  // Keeps the start of MIXA.DAT up to 16 bytes past the bank header and gives up the rest, so
  // MIXB.DAT is loaded over the chunks already handed to the pools.
  memory_arena.cursor = const_cast<std::uint8_t*>(bank_header.data + bank_header.size + 16);

  // The models of "MIXB.DAT" are used in place for the whole floor.
  resource_file_load_allocated(&memory_arena, &data, map_resource_path_with("MIXB.DAT"), &size);
  const Bytes mixb{data, size};
  offset = 0;
  // The file holds the model for id 1 before the one for id 0, so these reads must not be swapped.
  const QvResourceChunk model1 = resource_chunk_read(mixb, offset);
  tmd_register(render_tmd_context(), 1, model1.data, model1.size);
  const QvResourceChunk model0 = resource_chunk_read(mixb, offset);
  tmd_register(render_tmd_context(), 0, model0.data, model0.size);
  const QvResourceChunk bank10 = resource_chunk_read(mixb, offset);
  asset_registry_load_tmd_archive(10, bank10.data, bank10.size);
  const QvResourceChunk bank30 = resource_chunk_read(mixb, offset);
  asset_registry_load_tmd_archive(30, bank30.data, bank30.size);
  if (variant == 0) {
    const QvResourceChunk bank0 = resource_chunk_read(mixb, offset);
    asset_registry_load_tmd_archive(0, bank0.data, bank0.size);
  } else {
    map_variant_model_buffer = memory_allocate(&memory_arena, QV_MAP_VARIANT_BUFFER_BYTES);
    if (map_variant_model_buffer == nullptr) qv::host_fail("Cannot allocate the floor's variant models.");
    // Picks the file by player_state.map_variant, not by the variant parameter, so the two must
    // agree before the floor is loaded.
    map_variant_assets_load();
  }
  player_sync_position_to_map();
  // Switched only at the end, after the floor's own blocks have been placed and the cursor has
  // been set by hand.
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_HEAP);
}

void floor_resources_reset_module_state() { qv::restore_initial_value(map_variant_model_buffer); }
