// benchmarks/actor_pool_benchmark.cpp: pool passes per second with 128 active creatures on an open
// floor.
#include <cstring>
#include <initializer_list>

#include <benchmark/benchmark.h>

#include "src/game/actors/actor_behaviour.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"

namespace {
// Times actor_pool_update over a full pool on a map whose grids hold the same value in every cell.
// Setup resets the collision and actor state, lays the floor, seeds the random generator, writes
// definition 0 before the spawns that name it, and last gives the player's position. All of it
// runs once, outside the timed loop, so each pass carries on from the state the one before left.
void open_floor() {
  std::memset(map_collision_grid.bytes(), QV_MAP_CELL_FLOOR, sizeof map_collision_grid);
  std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
  std::memset(map_cell_orientation_grid.bytes(), 1, sizeof map_cell_orientation_grid);
  std::memset(map_collision_flag_grid.bytes(), 0, sizeof map_collision_flag_grid);
  std::memset(map_cell_attribute_grid.bytes(), 1, sizeof map_cell_attribute_grid);
}

QvActorDefinition walker() {
  QvActorDefinition d{};
  std::memset(d.action_animations, QV_ANIMATION_CLIP_NONE, sizeof d.action_animations);
  for (int k : {QV_ACTOR_ANIM_IDLE, QV_ACTOR_ANIM_WALK, QV_ACTOR_ANIM_MELEE, QV_ACTOR_ANIM_HIT,
                QV_ACTOR_ANIM_DYING}) {
    d.action_animations[k] = static_cast<QvAnimationClip>(0);
  }
  for (auto& s : d.action_animation_steps) s = 256;
  d.pursuit_distance_scale = 40;
  d.melee_attack_chance = 200;
  d.move_speed = 100;
  d.turn_rate = 64;
  d.collision_radius = 400;
  d.collision_height = 1500;
  d.awareness_distance = 1500;
  d.initial_health = 40;
  return d;
}

void BM_ActorPoolUpdate(benchmark::State& state) {
  collision_reset_module_state();
  actor_reset_module_state();
  open_floor();
  qv::random_seed(5);
  actor_state.definitions.entries[0] = walker();
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    // Rows of 16, 1500 apart on both axes: i = 17 stands at x 81500, z 81500.
    actor_pool_spawn(0, VECTOR{80000 + (i % 16) * 1500, 0, 80000 + (i / 16) * 1500, 0}, SVECTOR{});
  }
  VECTOR player{92000, -1500, 92000, 0};
  actor_set_player_transform(&player, nullptr);
  for (auto _ : state) {
    actor_pool_update();
    benchmark::DoNotOptimize(actor_state.actors[0].position);
  }
  // One item is one pass over the whole pool, not one creature.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ActorPoolUpdate);
}  // namespace
