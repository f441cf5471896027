// benchmarks/mod_fs_count_benchmark.cpp: the count of a mod's folder at load, over 1000 folders
// nested one in the next, against the same folders side by side. The count should cost the same
// whatever shape the folder has. Counter ratio_nested_to_flat: the median of the ratios of
// interleaved counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libquenlor/src/mods/mods_internal.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr int FOLDERS = 1000;

bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// Seconds for one count of the folder; fails the run when the count is not the folders and a file.
double timed_count(benchmark::State& state, const quenlor::ModFolder& folder) {
  const auto begin = std::chrono::steady_clock::now();
  const std::optional<quenlor::ModUsage> usage = quenlor::count_mod_usage(folder, 1u << 20);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!usage || usage->entries != FOLDERS + 1) state.SkipWithError("a count is wrong");
  return seconds;
}

void BM_ModFsStartCount(benchmark::State& state) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "nested");
  for (int i = 0; i < FOLDERS; ++i)
    std::filesystem::create_directories(dir / "flat" / std::to_string(i));
  qvtest::write_file(dir / "flat" / "f", "x");
  const quenlor::ModFolder nested(dir / "nested"), flat(dir / "flat");
  // Made element by element from the folder: the whole path is longer than the system takes.
  std::vector<std::string> deepest(FOLDERS, "z");
  deepest.emplace_back("f");
  if (nested.write(deepest, "x").fault != quenlor::ModPathFault::none)
    state.SkipWithError("cannot nest");
  std::vector<double> ratios;
  for (auto _ : state) {
    const double base = timed_count(state, flat);
    const double deep = timed_count(state, nested);
    state.SetIterationTime(deep);
    ratios.push_back(deep / base);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_nested_to_flat"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_ModFsStartCount)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(quick() ? 3 : 50);
}  // namespace
