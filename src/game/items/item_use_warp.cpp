// src/game/items/item_use_warp.cpp: the warp shimmer, warps between floors and within a floor, the warp
// cells that trigger them (and the one that ends the game), and the creature that changes into another.
#include <algorithm>

#include "port/ext/mods/mod_content.h"
#include "port/ext/online/online.h"
#include "port/platform/input/input_context.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/items/item_use.h"
#include "src/game/render/lighting.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Moves the player between and within floors behind a modal shimmer, and plays the scene that
// changes a creature's definition. The trigger looks up the player's floor and cell in a fixed
// table and either starts a warp or reports that the game is completed. Each warp runs in the same
// order: a growing shimmer at the old place, the change of map state and position, a sync of the
// player to the map, then a shrinking shimmer at the new place. Player state carries floor,
// variant and position between these steps.
QvFloorEntryCell floor_entry_cells[QV_BUILTIN_FLOOR_COUNT] = {{15, 2}, {29, 56}, {28, 18}, {7, 22}, {39, 69}};
// A cold blue-green cast.
MATRIX actor_transform_color_matrix = {{{1024, 0, 0}, {0, 3072, 0}, {0, 0, 4096}}, {0, 0, 0}};

namespace {

constexpr int QV_SHIMMER_COUNT = 4;
constexpr int QV_SHIMMER_STEPS = 47;
// At 256 a step, a scale of 0 takes 32 steps to reach this value.
constexpr std::uint16_t QV_SHIMMER_FULL_SCALE = 8192;
constexpr int QV_SOUND_SHIMMER = 6;
constexpr int QV_CELL = 2000;

enum WarpKind : std::uint8_t { WARP_FLOOR, WARP_SAME_FLOOR, WARP_COMPLETES, WARP_COMPLETES_ELSE_SAME_FLOOR };

// A warp cell: entering (column, row) on `floor` warps to `target` (a floor, or a variant and cell).
struct WarpCell {
  // The last three fields change meaning with the kind. For a floor change they are floor, variant
  // and unused; for a move within the floor they are variant, column and row.
  std::int32_t floor;
  std::uint8_t column, row;
  WarpKind kind;
  std::uint8_t target;  // the floor of WARP_FLOOR, else the variant
  std::uint8_t variant_or_column, to_row;
};

// Floor changes come in pairs at the same cell on both floors, such as (29, 56) between floors 1
// and 2, which is why those rows carry no destination cell. Moves within floor 5 name their
// destination.
constexpr WarpCell warp_cells[] = {
    {1, 29, 56, WARP_FLOOR, 2, 0, 0},
    {1, 25, 11, WARP_FLOOR, 3, 0, 0},
    {1, 39, 35, WARP_FLOOR, 4, 0, 0},
    {1, 15, 2, WARP_COMPLETES, 0, 0, 0},
    {2, 29, 56, WARP_FLOOR, 1, 0, 0},
    {2, 28, 18, WARP_FLOOR, 3, 0, 0},
    {3, 25, 11, WARP_FLOOR, 1, 0, 0},
    {3, 28, 18, WARP_FLOOR, 2, 0, 0},
    {3, 7, 22, WARP_FLOOR, 4, 0, 0},
    {3, 43, 92, WARP_FLOOR, 4, 0, 0},
    {4, 39, 35, WARP_FLOOR, 1, 0, 0},
    {4, 7, 22, WARP_FLOOR, 3, 0, 0},
    {4, 43, 92, WARP_FLOOR, 3, 0, 0},
    {4, 39, 69, WARP_FLOOR, 5, QV_FLOOR5_ENTRY_VARIANT, 0},
    {5, 39, 69, WARP_FLOOR, 4, 0, 0},
    {5, 70, 61, WARP_SAME_FLOOR, 2, 18, 37},
    {5, 18, 37, WARP_SAME_FLOOR, 1, 70, 61},
    {5, 5, 24, WARP_SAME_FLOOR, 3, 39, 47},
    {5, 39, 47, WARP_COMPLETES_ELSE_SAME_FLOOR, 2, 5, 25},
    {5, 5, 37, WARP_SAME_FLOOR, 1, 14, 79},
    {5, 14, 79, WARP_SAME_FLOOR, 2, 5, 37},
};

bool is_mod_floor(std::int32_t floor) {
  return floor >= QV_MAP_MOD_FLOOR_FIRST && floor < QV_MAP_MOD_FLOOR_FIRST + QV_MAP_MOD_FLOOR_COUNT;
}

void frame_with_camera() {
  // The snapshots are refreshed first because the frame is drawn from them.
  player_update_transform_snapshot(&player_position_snapshot, &player_rotation_snapshot);
  render_frame(&player_position_snapshot, &player_rotation_snapshot);
}

void shimmer_at_feet(QvWarpShimmerMode mode) {
  VECTOR feet{};
  player_get_floor_position(feet);
  player_warp_shimmer(mode, &feet);
}

void stand_at_cell_centre(std::int32_t column, std::int32_t row) {
  // Cells are 2000 wide and half a cell is added to reach the middle: column 15, row 2 gives x
  // 31000 and z 5000. Height is left alone.
  player_state.camera_position.vx = column * QV_CELL + QV_CELL / 2;
  player_state.camera_position.vz = row * QV_CELL + QV_CELL / 2;
}

bool boss_defeated() {
  return map_runtime_state.world_state.floor5.boss_defeat != QV_MAP_SCRIPT_UNSET;
}

}  // namespace

// Runs its own frame loop and returns only when the shimmer is over, so the caller can change the
// map behind it.
void qv_game_player_warp_shimmer(QvWarpShimmerMode mode, VECTOR* point) {
  // The previous input context is restored at the end; an early return added in between would have
  // to restore it too.
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  const bool shrink = mode == QV_WARP_SHIMMER_SHRINK_REMOVE;
  const int scale_step = shrink ? -256 : 256;
  const std::uint16_t start_scale = shrink ? QV_SHIMMER_FULL_SCALE : 0;

  display_flip_buffer_index();
  QvEffectRecord* shimmers[QV_SHIMMER_COUNT] = {};
  int count = 0;
  while (count < QV_SHIMMER_COUNT) {
    QvEffectRecord* record = effect_spawn_warp_shimmer(10, static_cast<QvEffectType>(17), *point, SVECTOR{0, 0, 0, 0});
    // A failed spawn ends the loop early. The later loops go by the number obtained, so the
    // sequence still runs with fewer shimmers or none.
    if (record == nullptr) break;
    record->scale_y = start_scale;
    shimmers[count++] = record;
  }
  display_flip_buffer_index();
  frame_with_camera();
  display_flip_buffer_index();
  frame_with_camera();
  for (int i = 0; i < count; ++i) shimmers[i]->rotation.vy = static_cast<std::int16_t>(shimmers[i]->rotation.vy + 512);
  frame_with_camera();

  for (int step = 1; step <= QV_SHIMMER_STEPS; ++step) {
    if (step == 8) {
      sound_ref_play(audio_playback(), gameplay_sound_refs[QV_SOUND_SHIMMER], 127);
      qv::online_sound_made(qv::ONLINE_SOUND_SHIMMER);
    }
    for (int i = 0; i < count; ++i) {
      QvEffectRecord& shimmer = *shimmers[i];
      // The turn is an eighth of a circle per frame, and the mask keeps it within 0 to 4095: 3840
      // + 512 wraps to 256.
      shimmer.rotation.vy = static_cast<std::int16_t>((shimmer.rotation.vy + 512) & 0xFFF);
      // Shimmer i starts to change at step 1 + 8 i, while its scale is not past full.
      if (step >= 1 + 8 * i && shimmer.scale_y <= QV_SHIMMER_FULL_SCALE)
        shimmer.scale_y = static_cast<std::uint16_t>(shimmer.scale_y + scale_step);
    }
    frame_with_camera();
  }
  // Freeing the type hands the slots back to the effect pool. In the keep mode the records stay
  // live after the function returns.
  if (mode != QV_WARP_SHIMMER_GROW_KEEP) {
    for (int i = 0; i < count; ++i) shimmers[i]->type = QV_EFFECT_SLOT_FREE;
  }
  qv::host_set_input_context(previous);
}

void qv_game_player_warp_change_floor(std::int32_t floor, std::uint8_t variant) {
  shimmer_at_feet(QV_WARP_SHIMMER_GROW_REMOVE);
  map_unload_floor();
  QvPlayerProgressState& progress = player_state.progress_state;
  // Floor and variant must be stored before the load, which takes no arguments.
  progress.current_floor = static_cast<QvFloorId>(floor);
  player_state.map_variant = static_cast<QvMapVariant>(variant);
  // Progress counts only the built-in floors, so visiting a floor outside 1 to 5 leaves the
  // highest floor unchanged.
  if (floor >= 1 && floor <= QV_BUILTIN_FLOOR_COUNT && floor > progress.highest_floor) {
    progress.highest_floor = progress.current_floor;
  }
  map_load_floor();
  // Dividing and rebuilding the position snaps it to the middle of its cell: x 59300 is column 29
  // and becomes 59000.
  stand_at_cell_centre(player_state.camera_position.vx / QV_CELL, player_state.camera_position.vz / QV_CELL);
  player_sync_position_to_map();
  shimmer_at_feet(QV_WARP_SHIMMER_SHRINK_REMOVE);
}

void qv_game_player_warp_same_floor(std::uint8_t variant, std::int32_t column, std::int32_t row) {
  shimmer_at_feet(QV_WARP_SHIMMER_GROW_REMOVE);
  const QvMapCellCoordinates cell = player_state.motion_state.map_cell;
  // The old cell's occupancy is lowered while its coordinates are still at hand; the position
  // changes only further down.
  collision_adjust_cell_occupancy(cell.x, cell.z, -1);
  animation_cache_release_all();
  // Kept because leaving the alternate music variant needs a new sequence just as entering it
  // does. Between other variants the music is left running.
  const QvMapVariant old_variant = player_state.map_variant;
  player_state.map_variant = static_cast<QvMapVariant>(variant);
  map_variant_assets_load();
  if (player_state.progress_state.current_floor == 5 &&
      (variant == QV_FLOOR5_ALTERNATE_MUSIC_VARIANT || old_variant == QV_FLOOR5_ALTERNATE_MUSIC_VARIANT))
    audio_play_current_map_sequence();
  stand_at_cell_centre(column, row);
  player_sync_position_to_map();
  shimmer_at_feet(QV_WARP_SHIMMER_SHRINK_REMOVE);
}

void qv_game_player_warp_to_floor_entry() {
  shimmer_at_feet(QV_WARP_SHIMMER_GROW_REMOVE);
  const std::int32_t floor = player_state.progress_state.current_floor;
  // The current cell is the fallback, so on a floor with no known entry the player is only centred
  // where they stand.
  std::int32_t column = player_state.motion_state.map_cell.x, row = player_state.motion_state.map_cell.z;
  if (is_mod_floor(floor)) {
    const std::uint16_t entry = qv::mod_floor_entry(floor);
    // The entry is packed with the column in the low byte and the row in the high byte: 0x381D is
    // column 29, row 56.
    column = entry & 0xFF;
    row = entry >> 8;
  } else if (floor >= 1 && floor <= QV_BUILTIN_FLOOR_COUNT) {
    column = floor_entry_cells[floor - 1].x;
    row = floor_entry_cells[floor - 1].z;
  }
  player_state.previous_map_cell = {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
  stand_at_cell_centre(column, row);
  if (floor == 5 && player_state.map_variant != QV_FLOOR5_ENTRY_VARIANT) {
    if (player_state.map_variant == QV_FLOOR5_ALTERNATE_MUSIC_VARIANT) audio_play_current_map_sequence();
    animation_cache_release_all();
    player_state.map_variant = QV_FLOOR5_ENTRY_VARIANT;
    map_variant_assets_load();
  }
  player_sync_position_to_map();
  shimmer_at_feet(QV_WARP_SHIMMER_SHRINK_REMOVE);
}

// A true result means the game is completed; a warp, or no matching cell, gives false. The first
// matching row decides.
bool qv_game_player_warp_trigger_update() {
  const std::int32_t floor = player_state.progress_state.current_floor;
  const QvMapCellCoordinates cell = player_state.motion_state.map_cell;
  for (const WarpCell& warp : warp_cells) {
    if (warp.floor != floor || warp.column != cell.x || warp.row != cell.z) continue;
    switch (warp.kind) {
      case WARP_FLOOR:
        player_warp_change_floor(warp.target, warp.variant_or_column);
        return false;
      case WARP_SAME_FLOOR:
        player_warp_same_floor(warp.target, warp.variant_or_column, warp.to_row);
        return false;
      case WARP_COMPLETES:
        // Until the boss is defeated this cell does nothing, as no warp is started.
        return boss_defeated();
      case WARP_COMPLETES_ELSE_SAME_FLOOR:
        if (boss_defeated()) return true;
        player_warp_same_floor(warp.target, warp.variant_or_column, warp.to_row);
        return false;
    }
  }
  return false;
}

void qv_game_actor_transform_definition5_to6(QvActor* actor) {
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  map_runtime_state.events[1].state = QV_MAP_EVENT_DISABLED;
  map_runtime_state.events[2].state = QV_MAP_EVENT_DISABLED;
  QvRenderState& render_state = game_graphics_runtime.render_state;
  // A copy, so that every blend below starts from the same colours even as the render state
  // changes.
  const MATRIX start = render_state.lighting.color;
  // Over 64 frames the creature sinks 2560, y growing downward, while it turns and the light
  // shifts.
  for (int level = 0; level <= 4032; level += 64) {
    lighting_set_color_matrix(&render_state, start, actor_transform_color_matrix, level);
    actor->position.vy = qv::wrap_add(actor->position.vy, 40);
    actor->rotation.vy = static_cast<std::int16_t>(actor->rotation.vy + 64);
    render_frame(nullptr, nullptr);
  }
  // The definition changes between the two loops, when the blend is at its strongest; the second
  // loop then raises the creature and turns it back.
  actor->definition_id = 6;
  for (int level = 4096; level >= 0; level -= 64) {
    lighting_set_color_matrix(&render_state, start, actor_transform_color_matrix, level);
    actor->position.vy = qv::wrap_add(actor->position.vy, -40);
    actor->rotation.vy = static_cast<std::int16_t>(actor->rotation.vy - 64);
    render_frame(nullptr, nullptr);
  }
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  qv::host_set_input_context(previous);
}

// Both tables are writable globals, so changes made to them while running are undone here.
void player_warp_reset_module_state() {
  qv::restore_initial_value(actor_transform_color_matrix);
  qv::restore_initial_value(floor_entry_cells);
}
