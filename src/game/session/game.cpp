// src/game/session/game.cpp: the play session, its main loop and its result.
#include "src/game/session/game.h"

#include "port/ext/coop/coop.h"
#include "port/ext/title/title.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "port/platform/input/input_context.h"
#include "port/platform/languages/languages.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/render/automap_publish.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/resources/common_resources.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_update.h"
#include "src/game/render/entity_render.h"
#include "src/game/items/equipment.h"
#include "src/game/session/frame_pacer.h"
#include "src/game/session/game_language.h"
#include "src/game/session/game_test_switches.h"
#include "src/game/render/geometry_render.h"
#include "src/game/items/item_use.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_script.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_panels.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/player/player.h"
#include "src/game/player/player_update.h"
#include "src/game/render/render.h"
#include "src/game/render/render_enqueuers.h"
#include "src/game/render/render_entities.h"
#include "src/game/render/render_frame.h"
#include "src/game/render/render_map_cells.h"
#include "src/game/resources/resource_file.h"
#include "src/game/saves/save_system.h"
#include "src/game/session/world_update.h"
#include "src/lib/memory_arena.h"
#include "src/lib/restore_initial_value.h"

// Runs a play session from clean module state to a final result. game_play resets the modules and
// enters the main loop, which sets up the pools, the player and the first floor and then repeats
// passes of player update, world update and drawing. game_result is the shared way out: whatever
// ends play sets it, and the loop leaves at fixed points in the pass. Audio is closed before the
// arena is destroyed, both after a normal end and when a session is abandoned.
GameResult game_result = Running;
bool world_in_play = false;
QvEffectSource effect_spawn_source = QvEffectSource::Other;

void game_reset_module_state() {
  qv::restore_initial_value(game_result);
  qv::restore_initial_value(world_in_play);
  qv::restore_initial_value(effect_spawn_source);
  world_update_reset_module_state();
}

// The warp-cell check after each pass: true when a warp cell completed the game.
static bool game_check_warp_cell() {
  QvPlayerState& p = player_state;
  if (qv::coop_player_down() || player_current_map_attribute() != QV_MAP_ATTRIBUTE_WARP) {
    // No cell is remembered while the player is down or off a warp cell, so stepping back onto the
    // same warp cell counts as a new arrival. A player who stays on one does not fire the trigger
    // again on each pass.
    p.previous_map_cell = {255, 255};
    return false;
  }
  const QvMapCellCoordinates cell = p.motion_state.map_cell;
  if (cell.x == p.previous_map_cell.x && cell.z == p.previous_map_cell.z) return false;
  if (player_warp_trigger_update()) {
    game_result = Completed;
    player_warp_shimmer_at_player(QV_WARP_SHIMMER_GROW_KEEP);
    display_play_transition();
    audio_stop_sequence_master_fade(128);
    return true;
  }
  // Read afresh instead of taken from cell: if the trigger moved the player, the cell of arrival
  // is remembered, and a warp cell there does not fire on the next pass.
  p.previous_map_cell = p.motion_state.map_cell;
  return false;
}

GameResult qv_game_game_play() {
  qv::host_set_input_context(qv::InputContext::Gameplay);
  display_play_transition_reset_module_state();
  game_reset_module_state();
  equipment_reset_module_state();
  player_death_reset_module_state();
  player_core_reset_module_state();
  player_use_item_reset_module_state();
  player_update_reset_module_state();
  collision_reset_module_state();
  // Memory of an earlier session goes here, and the resets that follow drop pointers into it, such
  // as the audio sequence buffer.
  memory_destroy_arena(&memory_arena);
  resource_file_reset_module_state();
  resources_reset_module_state();
  render_reset_module_state();
  render_enqueuers_reset_module_state();
  render_map_cells_reset_module_state();
  entity_render_reset_module_state();
  geometry_render_reset_module_state();
  render_frame_reset_module_state();
  frame_pacer_reset_module_state();
  item_reset_module_state();
  menu_runtime_reset_module_state();
  menu_panels_reset_module_state();
  save_system_reset_module_state();
  actor_reset_module_state();
  actor_pool_reset_module_state();
  map_object_pool_reset_module_state();
  map_object_reset_module_state();
  audio_reset_module_state();
  map_scripts_reset_module_state();
  map_events_reset_module_state();
  player_warp_reset_module_state();
  effect_pool_reset_module_state();
  effect_map_collision_reset_module_state();
  effect_update_reset_module_state();
  effect_dispatch_reset_module_state();
  game_main_loop();
  animation_cache_release_all();
  memory_destroy_arena(&memory_arena);
  // The breaks in qv_game_game_main_loop leave a result other than Running, so this catches a
  // different loop behind the trampoline that returns without one.
  if (game_result == Running) qv::host_fail("Game returned without completing or returning to the intro.");
  return game_result;
}

void qv_game_game_main_loop() {
  // Comes before any resources load, so they are loaded in the chosen language from the start.
  qv::language_apply_pending();
  qv::restore_initial_value(game_graphics_runtime);
  actor_state = QvActorState{};
  actor_pool_mark_all_used();
  map_object_state = QvMapObjectState{};
  map_object_pool_mark_all_used();
  effect_state = QvEffectState{};
  for (QvMapEvent& event : map_runtime_state.events) event = QvMapEvent{};
  player_state = QvPlayerState{};
  memory_set_allocation_mode(&memory_arena, 0);
  audio_initialize();
  display_initialize();
  item_load_database();
  actor_pool_clear();
  map_object_pool_clear();
  effect_pool_reset();
  map_event_timers_reset();
  common_resources_load();
  qv::host_language_status("Language ready.");
  game_initialize_session();
  game_apply_test_give();
  // The audio buffer, item database and common resources are allocated in mode 0; the switch has
  // to stand before the floor load, which runs in mode 1.
  memory_set_allocation_mode(&memory_arena, 1);
  map_load_floor_wrapper();
  qv::coop_enter_on_arrival();
  // Marked after the slow loading, so the first pacer wait counts from the start of play and not
  // from tick 0.
  frame_pacer_mark = qv::host_clock_tick();
  player_warp_shimmer_at_player(QV_WARP_SHIMMER_SHRINK_REMOVE);
  game_result = Running;
  world_in_play = true;
  for (;;) {
    game_apply_language();
    qv::host_between_updates();
    if (qv::title_return_requested()) {
      game_result = ReturnToTitle;
      break;
    }
    effect_spawn_source = QvEffectSource::Player;
    player_update();
    effect_spawn_source = QvEffectSource::Other;
    // A result set during the player update ends the session here, before the world moves or
    // another frame is drawn.
    if (game_result != Running) break;
    // One snapshot, taken after the player has moved, serves the listener, the actors and the
    // renderer, so they agree on the position within a pass even if the world update moves the
    // player.
    player_update_transform_snapshot(&player_position_snapshot, &player_rotation_snapshot);
    audio_set_listener_transform(&audio_state, &player_position_snapshot, &player_rotation_snapshot);
    actor_set_player_transform(&player_position_snapshot, &player_rotation_snapshot);
    game_world_update();
    render_frame(&player_position_snapshot, &player_rotation_snapshot);
    automap_publish();
    player_state.allow_near_actor_spawn = QV_ACTOR_NEAR_SPAWN_FORBIDDEN;
    if (game_check_warp_cell()) break;
  }
  world_in_play = false;
  game_shutdown();
}

void qv_game_game_shutdown() { audio_close_vab(&audio_state); }

// Calls the game's own functions directly instead of through the trampolines. The remaining module
// state is left as it is, because the next game_play resets it.
void game_session_abandon() {
  world_in_play = false;
  qv_game_game_shutdown();
  qv_game_animation_cache_release_all();
  memory_destroy_arena(&memory_arena);
}
