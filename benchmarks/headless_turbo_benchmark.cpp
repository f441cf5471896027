// benchmarks/headless_turbo_benchmark.cpp: frames of play per second of the real program running
// headless with --turbo on the synthetic world, start-up left out (two runs of different lengths,
// the difference timed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

// Seconds from start to the end of the run that stops at the picture of `frames`.
double run_seconds(const qvtest::TempDir& dir, int frames, const std::string& input) {
  qvtest::ProcessOptions options = qvtest::isolated_options(dir);
  options.env["QV_TEST_DISC_DATA"] = (dir / "disc-data.txt").string();
  options.env["QV_TEST_INPUT"] = input;
  options.env["QV_CAPTURE"] = (dir / "end.bmp").string();
  options.env["QV_CAPTURE_FRAME"] = std::to_string(frames);
  options.unset.insert(options.unset.end(), {"QV_AGENT", "QV_SHELL", "QV_TRACE"});
  const auto start = std::chrono::steady_clock::now();
  const qvtest::ProcessResult result = qvtest::run_quenlor(
      {"--headless", "--turbo", "--skip-intro", "--data", (dir / "tree").string()}, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result.exit_code == 0 ? seconds : -1;
}

// The argument is the walk: 0 stands, 1 walks forward and turns.
void BM_HeadlessTurboFrames(benchmark::State& state) {
  qvtest::TempDir dir;
  qvtest::make_world_tree(dir / "tree", qvtest::TreeLanguage::English);
  qvtest::write_file(dir / "disc-data.txt", qvtest::world_disc_data());
  const std::string input = state.range(0) == 0 ? "" : "0:up:100000,300:left:200";
  const int short_run = quick() ? 10 : 200;
  const int long_run = quick() ? 40 : 5200;
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    const double a = run_seconds(dir, short_run, input);
    const double b = run_seconds(dir, long_run, input);
    if (a < 0 || b < 0) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(b - a > 0 ? b - a : 1e-9);
    frames += long_run - short_run;
    seconds += b - a;
  }
  state.counters["frames_per_s"] = frames / seconds;
}
BENCHMARK(BM_HeadlessTurboFrames)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(quick() ? 1 : 3);
}  // namespace
