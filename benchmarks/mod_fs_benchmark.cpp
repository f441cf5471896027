// benchmarks/mod_fs_benchmark.cpp: 100 small mod.fs writes of a mod whose folder holds 1000 other
// files, against the same writes of a mod whose folder holds none. A write should cost the same
// whatever the folder holds. Counter ratio_full_to_empty: the median of the ratios of interleaved
// calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr const char* WRITER =
    "function on_update() for i = 1, 100 do assert(mod.fs.write('w/' .. i % 10, 'some bytes')) end "
    "end";

bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// Seconds for one on_update of the mod.
double timed_call(quenlor::ModHost& host, const char* id) {
  host.frame_passed();
  const auto begin = std::chrono::steady_clock::now();
  host.call(id, quenlor::ModCallback::on_update);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_ModFsWrites(benchmark::State& state) {
  qvtest::TempDir dir;
  const std::filesystem::path mods = dir / "mods";
  const char* manifest = "{\"default_enabled\":true}";
  qvtest::write_mod(mods, "empty", WRITER, manifest);
  qvtest::write_mod(mods, "full", WRITER, manifest);
  for (int i = 0; i < 1000; ++i)
    qvtest::write_file(mods / "full" / "old" / std::to_string(i), "0123456789");
  quenlor::ModHostConfig config;
  config.mods_dir = mods;
  config.api_version = "1.1";
  quenlor::ModHost host(config);
  host.scan();
  std::vector<double> ratios;
  double full = 0;
  for (auto _ : state) {
    const double base = timed_call(host, "empty");
    const double loaded = timed_call(host, "full");
    state.SetIterationTime(loaded);
    ratios.push_back(loaded / base);
    full += loaded;
  }
  for (const quenlor::ModInfo& mod : host.mods())
    if (mod.status != quenlor::ModStatus::running) state.SkipWithError("a mod failed");
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_full_to_empty"] = ratios[ratios.size() / 2];
  state.counters["write_us_full"] = full / static_cast<double>(state.iterations()) / 100 * 1e6;
}
BENCHMARK(BM_ModFsWrites)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(quick() ? 3 : 200);
}  // namespace
