// benchmarks/creature_crowd_benchmark.cpp: the cost of a world update on the synthetic world's
// first floor with 128 awake creatures standing round the player, as a ratio to the same update
// with none
// ("ratio_128_to_0"); the two are timed in turn so that a loaded machine slows both alike.
#include <chrono>
#include <cstring>

#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include "src/game/actor_behaviour.h"
#include "src/game/asset_registry.h"
#include "src/game/collision.h"
#include "src/game/map_grids.h"
#include "src/game/player.h"
#include "src/game/world_update.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"
#include "tests/support/world_floor.h"

namespace {
constexpr int UPDATES = 64;  // timed in one go
const VECTOR PLAYER{31000, -1500, 4000, 0};

// A creature that sees the player from anywhere in the crowd but does not move.
QvActorDefinition stander() {
  QvActorDefinition d = qvtest::walking_actor_definition();
  d.move_speed = 0;
  d.melee_attack_chance = 0;
  d.awareness_distance = 30000;
  return d;
}

// The player and `creatures` creatures on the open cells nearest the player, from the same seed.
void set_up(int creatures) {
  collision_reset_module_state();
  actor_reset_module_state();
  world_update_reset_module_state();
  qv::random_seed(5);
  player_state.camera_position = PLAYER;
  actor_state.definitions.entries[0] = stander();
  const int px = PLAYER.vx / 2000, pz = PLAYER.vz / 2000;
  int placed = 0;
  for (int ring = 1; ring < QV_MAP_GRID_SIZE && placed < creatures; ++ring) {
    for (int z = pz - ring; z <= pz + ring && placed < creatures; ++z) {
      for (int x = px - ring; x <= px + ring && placed < creatures; ++x) {
        const bool edge = z == pz - ring || z == pz + ring || x == px - ring || x == px + ring;
        if (!edge || x < 0 || z < 0 || x >= QV_MAP_GRID_SIZE || z >= QV_MAP_GRID_SIZE) continue;
        if (map_collision_grid[x + z * QV_MAP_GRID_SIZE] != QV_MAP_CELL_FLOOR) continue;
        const int y = map_floor_height_grid[x + z * QV_MAP_GRID_SIZE] * -100;
        actor_pool_spawn(0, VECTOR{x * 2000 + 1000, y, z * 2000 + 1000, 0}, SVECTOR{});
        ++placed;
      }
    }
  }
  VECTOR player = PLAYER;
  actor_set_player_transform(&player, nullptr);
  game_world_update();  // the creatures wake
}

double time_updates() {
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < UPDATES; ++i) {
    game_world_update();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_CreatureCrowd(benchmark::State& state) {
  qvtest::reset_host_state();
  SDL_Init(SDL_INIT_EVENTS);
  qvtest::FakeClock clock;
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir.path(), qvtest::TreeLanguage::English);
  if (!qvtest::load_world_floor(dir.path(), 1)) {
    state.SkipWithError("the synthetic floor does not load");
    return;
  }
  double none = 0, crowd = 0;
  for (auto _ : state) {
    set_up(0);
    none += time_updates();
    set_up(QV_ACTOR_POOL_SIZE);
    crowd += time_updates();
  }
  int awake = 0;
  for (const QvActor& a : actor_state.actors) awake += a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE;
  state.counters["awake"] = awake;
  state.counters["ratio_128_to_0"] = crowd / none;
  state.counters["update_us_0"] = none / state.iterations() / UPDATES * 1e6;
  state.counters["update_us_128"] = crowd / state.iterations() / UPDATES * 1e6;
  actor_reset_module_state();
  collision_reset_module_state();
  world_update_reset_module_state();
  asset_registry_clear_floor();
  qvtest::reset_host_state();
  SDL_Quit();
}
BENCHMARK(BM_CreatureCrowd)->Unit(benchmark::kMillisecond);
}  // namespace
