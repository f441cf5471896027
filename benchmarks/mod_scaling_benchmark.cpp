// benchmarks/mod_scaling_benchmark.cpp: the cost of a world update on the synthetic floor (the
// world's update, the frame drawn through the null backend, the mods' between-updates and
// per-frame calls) with 50 mods that only count in on_update, against the same update with none. Counter ratio_50_to_0: the median of the ratios of
// interleaved runs, so that a load that changes over the run hits both sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmarks/floor_scene.h"
#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/frame_handover.h"
#include "src/game/render/render_frame.h"
#include "src/game/session/world_update.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
// Takes each frame on to the renderer, so that the frame's faces are made as in play.
void hand_on(const qv::GameFrame& frame, std::uint64_t time) { qv::renderer_submit(frame, time); }

bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// Seconds for `updates` world updates with the mods under `user` running.
double timed_updates(const qvtest::TempDir& user, int updates) {
  qv::ext::settings_forget();
  qv::ext::settings_use_user_dir(user.path());
  qv::ext::mods_start();
  const VECTOR eye{31000, -1500, 4000, 0};
  SVECTOR turn{0, 0, 0, 0};
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < updates; ++i) {
    turn.vy = static_cast<std::int16_t>((turn.vy + 64) & 0xFFF);  // the view sweeps round
    qv::ext::mods_between_updates();
    game_world_update();
    render_frame(&eye, &turn);
    qv::ext::mods_frame(qv::InputContext::Gameplay);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  qv::ext::mods_shutdown();
  qv::ext::settings_use_user_dir({});
  qv::ext::settings_forget();
  return seconds;
}

void BM_ModScaling(benchmark::State& state) {
  const qvbench::FloorScene scene(hand_on);
  qvtest::TempDir none, fifty;
  for (int i = 0; i < 50; ++i) {
    qvtest::write_mod(fifty / "mods", "counter" + std::to_string(i), "count = 0 function on_update() count = count + 1 end",
                      "{\"default_enabled\":true}");
  }
  const int updates = quick() ? 20 : 4000;
  std::vector<double> ratios;
  double with_mods = 0;
  for (auto _ : state) {
    const double base = timed_updates(none, updates);
    const double loaded = timed_updates(fifty, updates);
    state.SetIterationTime(loaded / updates);
    ratios.push_back(loaded / base);
    with_mods += loaded;
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_50_to_0"] = ratios[ratios.size() / 2];
  state.counters["update_us_50"] = with_mods / static_cast<double>(state.iterations()) / updates * 1e6;
}
BENCHMARK(BM_ModScaling)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(quick() ? 1 : 9);
}  // namespace
