// benchmarks/hook_benchmark.cpp: a trampoline with its hook's flag clear against a direct call of the
// body, timed in turn in the same run (counter flag_clear_to_body: at most 1.1 is wanted), and hooked
// calls of 0, 2, 17 and 28 values through a dispatcher that passes each call to the game's body, to be
// read as ratios to the flag-clear path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "generated/game_functions.h"
#include "generated/hook_list.h"

namespace {
// Each keeps its answer until its next call, which is made only once the caller took it.
const quenlor::RawCallResult* pass_through(void*, quenlor::RawHookCall& call) {
  static quenlor::RawCallResult kept;
  kept = call.call_game(call.arguments);
  return &kept;
}

// Serves a call without the body: for a body that needs a loaded scene to run.
const quenlor::RawCallResult* serve_empty(void*, quenlor::RawHookCall&) {
  static const quenlor::RawCallResult empty;
  return &empty;
}

// Sets one hook's flag and the dispatcher for the scope; every effect record busy, so the spawners
// and the free-record search run their whole loop and find nothing.
struct Hooked {
  int index;
  Hooked(std::string_view name, quenlor::RawHookDispatch::Function dispatcher) : index(qv_hook_index(name)) {
    for (QvEffectRecord& record : effect_state.records) record.type = static_cast<QvEffectType>(1);
    qv_hook_layer();
    qv_hook_dispatch.function.store(dispatcher, std::memory_order_relaxed);
    if (dispatcher) qv_hook_active[index].store(1, std::memory_order_relaxed);
  }
  ~Hooked() {
    qv_hook_active[index].store(0, std::memory_order_relaxed);
    qv_hook_dispatch.function.store(nullptr, std::memory_order_relaxed);
  }
};

volatile int g_value = 640, g_span = 2;

bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// Rounds of a batch of direct body calls and a batch of flag-clear calls, the order alternating; each
// round's ratio of the two times, and their median as flag_clear_to_body.
template <typename Body, typename Clear>
void flag_clear_against_body(benchmark::State& state, std::string_view name, Body body, Clear clear) {
  const Hooked hooked(name, nullptr);
  constexpr int CALLS = 4096;
  const auto batch = [](auto& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < CALLS; ++i) call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> ratios;
  bool body_first = true;
  for (auto _ : state) {
    double direct = 0, trampoline = 0;
    if (std::exchange(body_first, !body_first)) {
      direct = batch(body);
      trampoline = batch(clear);
    } else {
      trampoline = batch(clear);
      direct = batch(body);
    }
    state.SetIterationTime(trampoline);
    ratios.push_back(trampoline / direct);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["flag_clear_to_body"] = ratios[ratios.size() / 2];
}

void BM_RatioStepFlagClearToBody(benchmark::State& state) {
  flag_clear_against_body(
      state, "fixed6_ratio_step", [] { benchmark::DoNotOptimize(qv_game_fixed6_ratio_step(g_value, g_span)); },
      [] { benchmark::DoNotOptimize(fixed6_ratio_step(g_value, g_span)); });
}
BENCHMARK(BM_RatioStepFlagClearToBody)->UseManualTime()->Iterations(quick() ? 1 : 501);

void BM_RatioStepBody(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv_game_fixed6_ratio_step(g_value, g_span));
}
BENCHMARK(BM_RatioStepBody);

void BM_RatioStepFlagClear(benchmark::State& state) {
  const Hooked hooked("fixed6_ratio_step", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(fixed6_ratio_step(g_value, g_span));
}
BENCHMARK(BM_RatioStepFlagClear);

void BM_RatioStepPassedThrough(benchmark::State& state) {  // 2 values
  const Hooked hooked("fixed6_ratio_step", pass_through);
  for (auto _ : state) benchmark::DoNotOptimize(fixed6_ratio_step(g_value, g_span));
}
BENCHMARK(BM_RatioStepPassedThrough);

void BM_FindFreeFlagClear(benchmark::State& state) {
  const Hooked hooked("effect_pool_find_free", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(effect_pool_find_free());
}
BENCHMARK(BM_FindFreeFlagClear);

void BM_FindFreePassedThrough(benchmark::State& state) {  // 0 values
  const Hooked hooked("effect_pool_find_free", pass_through);
  for (auto _ : state) benchmark::DoNotOptimize(effect_pool_find_free());
}
BENCHMARK(BM_FindFreePassedThrough);

const VECTOR k_position{100, -200, 300, 0};
const SVECTOR k_direction{1, 2, 3, 0}, k_rotation{4, 5, 6, 0};

void BM_HomingSpawnFlagClear(benchmark::State& state) {
  const Hooked hooked("effect_spawn_homing_projectile", nullptr);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        effect_spawn_homing_projectile(3, QvEffectType{0x81}, k_position, k_direction, 2, k_rotation, 1, 5));
}
BENCHMARK(BM_HomingSpawnFlagClear);

void BM_HomingSpawnFlagClearToBody(benchmark::State& state) {  // narrow arguments
  flag_clear_against_body(
      state, "effect_spawn_homing_projectile",
      [] {
        benchmark::DoNotOptimize(
            qv_game_effect_spawn_homing_projectile(3, QvEffectType{0x81}, k_position, k_direction, 2, k_rotation, 1, 5));
      },
      [] {
        benchmark::DoNotOptimize(effect_spawn_homing_projectile(3, QvEffectType{0x81}, k_position, k_direction, 2, k_rotation, 1, 5));
      });
}
BENCHMARK(BM_HomingSpawnFlagClearToBody)->UseManualTime()->Iterations(quick() ? 1 : 501);

void BM_HomingSpawnPassedThrough(benchmark::State& state) {  // 17 values
  const Hooked hooked("effect_spawn_homing_projectile", pass_through);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        effect_spawn_homing_projectile(3, QvEffectType{0x81}, k_position, k_direction, 2, k_rotation, 1, 5));
}
BENCHMARK(BM_HomingSpawnPassedThrough);

void BM_WeaponModelServed(benchmark::State& state) {  // 28 values, the body not run
  const Hooked hooked("render_weapon_model", serve_empty);
  QvWeaponRecord weapon{};
  for (auto _ : state) {
    render_weapon_model(weapon, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WeaponModelServed);
}  // namespace
