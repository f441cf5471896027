// benchmarks/creature_crowd_benchmark.cpp: the cost of one update of the running program on the
// synthetic world's first floor with 128 awake creatures standing round the player, as a ratio to
// the same update with none ("ratio_128_to_0"). An update is the play loop's pass as the program
// runs it in a window, less the drawing itself: the player's step, the listener and creatures told
// where the player is, the world update, the frame of play with its faces made and handed to the
// (null) renderer, and the automap published; so its fixed costs are in both sides. The world update
// alone is also reported, as a ratio ("world_ratio_128_to_0") and in microseconds ("world_us_0",
// "world_us_128"). The two crowds are timed in turn so that a loaded machine slows both alike.
#include <chrono>

#include <benchmark/benchmark.h>

#include "benchmarks/floor_scene.h"
#include "src/game/actors/actor_behaviour.h"
#include "src/game/session/audio.h"
#include "src/game/render/automap_publish.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/player/player_update.h"
#include "src/game/render/render_frame.h"
#include "src/game/session/world_update.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"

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

struct Seconds {
  double pass = 0, world = 0;
};

// One pass of the play loop, as the program runs it between two host polls.
double play_pass() {
  player_update();
  VECTOR position;
  SVECTOR rotation;
  player_update_transform_snapshot(&position, &rotation);
  audio_set_listener_transform(&audio_state, &position, &rotation);
  actor_set_player_transform(&position, &rotation);
  const auto begin = std::chrono::steady_clock::now();
  game_world_update();
  const auto end = std::chrono::steady_clock::now();
  render_frame(&position, &rotation);
  automap_publish();
  return std::chrono::duration<double>(end - begin).count();
}

void time_updates(Seconds& seconds) {
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < UPDATES; ++i) {
    seconds.world += play_pass();
    benchmark::ClobberMemory();
  }
  seconds.pass += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void submit(const qv::GameFrame& frame, std::uint64_t time) { qv::renderer_submit(frame, time); }

void BM_CreatureCrowd(benchmark::State& state) {
  const qvbench::FloorScene scene(submit);
  Seconds none, crowd;
  for (auto _ : state) {
    set_up(0);
    time_updates(none);
    set_up(QV_ACTOR_POOL_SIZE);
    time_updates(crowd);
  }
  int awake = 0;
  for (const QvActor& a : actor_state.actors) awake += a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE;
  state.counters["awake"] = awake;
  state.counters["ratio_128_to_0"] = crowd.pass / none.pass;
  state.counters["world_ratio_128_to_0"] = crowd.world / none.world;
  state.counters["update_us_0"] = none.pass / state.iterations() / UPDATES * 1e6;
  state.counters["update_us_128"] = crowd.pass / state.iterations() / UPDATES * 1e6;
  state.counters["world_us_0"] = none.world / state.iterations() / UPDATES * 1e6;
  state.counters["world_us_128"] = crowd.world / state.iterations() / UPDATES * 1e6;
  actor_reset_module_state();
  collision_reset_module_state();
  world_update_reset_module_state();
}
BENCHMARK(BM_CreatureCrowd)->Unit(benchmark::kMillisecond);
}  // namespace
