// benchmarks/hook_benchmark.cpp: a trampoline with its hook's flag clear against a direct call of the
// body (aim: at most 1.1 times), and hooked calls of 0, 2, 17 and 28 values through a dispatcher that
// passes each call to the game's body, to be read as ratios to the flag-clear path.
#include <benchmark/benchmark.h>

#include <atomic>

#include "generated/game_functions.h"
#include "generated/hook_list.h"

namespace {
std::optional<quenlor::RawCallResult> pass_through(void*, quenlor::RawHookCall& call) {
  return call.call_game(call.arguments);
}

// Serves a call without the body: for a body that needs a loaded scene to run.
std::optional<quenlor::RawCallResult> serve_empty(void*, quenlor::RawHookCall&) { return quenlor::RawCallResult{}; }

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
