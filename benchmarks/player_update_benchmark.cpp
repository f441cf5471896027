// benchmarks/player_update_benchmark.cpp: player updates with world updates per second on an open
// floor, with the player walking and turning in a circle, as a multiple of the 15 Hz tick.
#include <benchmark/benchmark.h>

#include "benchmarks/walking_player.h"

namespace {
void BM_PlayerAndWorldUpdate(benchmark::State& state) {
  qvbench::start_walking_player();
  for (auto _ : state) {
    player_update();
    game_world_update();
    benchmark::DoNotOptimize(player_state.camera_position);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 15.0, benchmark::Counter::kIsRate);
  qvbench::stop_walking();
}
BENCHMARK(BM_PlayerAndWorldUpdate);
}  // namespace
