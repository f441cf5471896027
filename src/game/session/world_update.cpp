// src/game/session/world_update.cpp: one world update, and the updates that run while the game is held.
#include "src/game/session/world_update.h"

#include "port/ext/coop/coop.h"
#include "port/ext/online/online.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/clock.h"
#include "port/platform/host/host.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/session/game.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/player/player.h"
#include "src/lib/restore_initial_value.h"

// Advances the world one step at a time. A step hands the local player's pose to the online layer,
// marks the cells of the other players as taken, moves creatures, map objects, effects and map
// events, then takes the marks away again. The running flag stops a step from starting inside
// another, and the tick stored at the start of each step lets the held-game entry point wait until
// enough ticks have passed. Both are module state with a reset function.
bool world_update_running = false;
std::uint64_t world_update_last_tick = 0;

void world_update_reset_module_state() {
  qv::restore_initial_value(world_update_running);
  qv::restore_initial_value(world_update_last_tick);
}

// One world update: the other players take their cells, then the creatures, map objects, effects
// and talking characters move, and the cells are freed again.
void qv_game_game_world_update() {
  // A call made from inside a step returns here, so the pools cannot be moved twice in one step.
  if (world_update_running) return;
  world_update_running = true;
  // The spawn source is shared state, so the value found here is put back at the end; nothing
  // between may return early, or the source and the running flag would stay set.
  const QvEffectSource kept_source = effect_spawn_source;
  effect_spawn_source = QvEffectSource::Other;
  world_update_last_tick = qv::host_clock_tick();
  const QvPlayerState& p = player_state;
  // Dividing by 2000.0 keeps the fraction within a cell, so 5000 gives 2.5 here but cell 2 in the
  // loops below. The yaw factor is 2 pi / 4096, so 1024 becomes about 1.571 radians.
  const qv::OnlinePlayerPose pose{p.progress_state.current_floor,
                                  static_cast<float>(p.camera_position.vx / 2000.0),
                                  static_cast<float>(p.camera_position.vz / 2000.0),
                                  static_cast<float>((p.camera_rotation.vy & 0xFFF) * 0.0015339808),
                                  p.foot_height,
                                  p.equipped_weapon_id,
                                  p.weapon_attack_phase,
                                  p.camera_rotation.vx};
  qv::online_update(pose);
  qv::coop_update();
  QvOtherPlayer others[QV_OTHER_PLAYER_CAPACITY];
  const int count = player_others_on_floor(others, QV_OTHER_PLAYER_CAPACITY);
  // This loop and the releasing one read the same local array, so the same cells get their count
  // back even if a player moves meanwhile.
  for (int i = 0; i < count; ++i)
    collision_adjust_cell_occupancy(static_cast<std::uint16_t>(others[i].camera_position.vx / 2000),
                                    static_cast<std::uint16_t>(others[i].camera_position.vz / 2000), 1);
  // A peer that does not run the floor gets its creatures from the one that does.
  if (qv::coop_runs_floor()) {
    effect_spawn_source = QvEffectSource::Actor;
    actor_pool_update();
    effect_spawn_source = QvEffectSource::Other;
  }
  map_object_pool_update();
  effect_pool_update();
  map_event_pool_update();
  for (int i = 0; i < count; ++i)
    collision_adjust_cell_occupancy(static_cast<std::uint16_t>(others[i].camera_position.vx / 2000),
                                    static_cast<std::uint16_t>(others[i].camera_position.vz / 2000), -1);
  effect_spawn_source = kept_source;
  world_update_running = false;
}

void qv_game_game_world_update_while_held() {
  if (!world_in_play || world_update_running || !qv::online_world_runs_while_held()) return;
  // Runs on each held call that gets this far, even when the next step is not yet due.
  qv::coop_while_held();
  if (qv::host_clock_tick() - world_update_last_tick < qv::world_update_vblanks) return;
  game_world_update();
}
