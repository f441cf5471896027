// benchmarks/player_update_benchmark.cpp: player updates with world updates per second on an open
// floor, with the player walking and turning in a circle, as a multiple of the 15 Hz tick.
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/player/player_update.h"
#include "src/game/session/world_update.h"
#include "src/lib/random.h"

namespace {
// Each grid is filled byte by byte over the sizeof of the whole grid object, so one value lands in
// every byte and nothing of an earlier map stays.
void open_floor() {
  std::memset(map_collision_grid.bytes(), QV_MAP_CELL_FLOOR, sizeof map_collision_grid);
  std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
  std::memset(map_cell_orientation_grid.bytes(), 1, sizeof map_cell_orientation_grid);
  std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
  std::memset(map_cell_attribute_grid.bytes(), 0, sizeof map_cell_attribute_grid);
}

void BM_PlayerAndWorldUpdate(benchmark::State& state) {
  // The last argument 1 replaces a value already in the environment, so the walk does not depend
  // on the caller's shell.
  setenv("QV_TEST_INPUT", "0:up:2000000000,0:left:2000000000", 1);
  setenv("QV_TEST_NO_PAUSE", "1", 1);  // no window to hold focus
  qv::pad_word_reset_switches();
  qv::host.context = qv::InputContext::Gameplay;
  // The library may call this function several times while it settles the iteration count, so each
  // call clears the module state first and then lays the floor and the player anew.
  collision_reset_module_state();
  player_core_reset_module_state();
  player_update_reset_module_state();
  world_update_reset_module_state();
  open_floor();
  // A fixed seed starts each call from the same random state.
  qv::random_seed(5);
  // A reference, so the writes below change the global player_state itself.
  QvPlayerState& p = player_state;
  p.vitals = {100, 100, 20, 20};
  p.equipped_weapon_id = p.equipped_head_armor_id = p.equipped_body_armor_id = QV_OBJECT_NONE;
  p.equipped_shield_id = p.equipped_arm_armor_id = p.equipped_leg_armor_id = QV_OBJECT_NONE;
  p.equipped_accessory_id = QV_OBJECT_NONE;
  p.selected_magic_id = QV_MAGIC_NONE;
  p.weapon_attack_phase = -1;
  p.curse_timer = p.darkness_timer = p.poison_timer = -1;
  p.slowed_timer = p.fire_defense_timer = p.illusion_staff_timer = -1;
  p.camera_position = {100000, 0, 100000, 0};
  player_sync_position_to_map();
  for (auto _ : state) {
    player_update();
    game_world_update();
    benchmark::DoNotOptimize(player_state.camera_position);
  }
  state.SetItemsProcessed(state.iterations());
  // Iterations / 15 is the game time in seconds, and kIsRate divides it by the measured seconds:
  // 30000 iterations in 2 s give 2000 / 2 = 1000.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 15.0, benchmark::Counter::kIsRate);
  // The environment belongs to the whole process, so the held directions would otherwise outlast
  // this benchmark.
  unsetenv("QV_TEST_INPUT");
}
BENCHMARK(BM_PlayerAndWorldUpdate);
}  // namespace
