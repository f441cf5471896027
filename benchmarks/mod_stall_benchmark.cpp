// benchmarks/mod_stall_benchmark.cpp: the longest time a hostile mod holds the game's thread.
// Each case runs one hostile mod (or ten) beside an ordinary one under the game's limits, frame by
// frame as the game drives the host, until the hostile ones failed. The time shown is the longest
// frame; "ratio" divides it by the time limit of one run (2 s), and should stay at or below 1.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "tests/support/hostile_mods.h"

namespace {
using Clock = std::chrono::steady_clock;

std::vector<qvtest::HostileMod> stall_cases() {
  std::vector<qvtest::HostileMod> cases = qvtest::bounded_hostile_mods();
  cases.push_back({"ten_endless", "while true do end"});
  return cases;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void HostileModStall(benchmark::State& state, const qvtest::HostileMod& hostile) {
  char pattern[] = "/tmp/quenlor-mod-stall-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) std::abort();
  const std::filesystem::path mods = std::filesystem::path(made) / "mods";
  std::vector<std::string> ids;
  const int copies = hostile.id == "ten_endless" ? 10 : 1;
  for (int i = 0; i < copies; ++i) {
    ids.push_back("hostile" + std::to_string(i));
    write_text(mods / ids.back() / "main.lua", hostile.script);
    write_text(mods / ids.back() / "mod.json", "{\"default_enabled\":true}");
  }
  write_text(mods / "ordinary" / "main.lua", "n = 0 function on_update() n = n + 1 end");
  write_text(mods / "ordinary" / "mod.json", "{\"default_enabled\":true}");
  quenlor::ModHostConfig config;
  config.mods_dir = mods;
  config.api_version = "1.1";
  // Under the sanitizers the check runs quickly with a shorter limit; the ratio still holds.
  if (std::getenv("QUENLOR_BENCHMARK_QUICK")) config.run_time_limit = std::chrono::milliseconds(200);
  std::fflush(stdout);
  for (auto _ : state) {
    Clock::duration longest{};
    bool all_failed = false, ordinary_running = false;
    {
      quenlor::ModHost host(config);
      auto began = Clock::now();
      host.scan();
      longest = Clock::now() - began;
      for (int frame = 0; frame < 100 && !(all_failed && ordinary_running); ++frame) {
        began = Clock::now();
        host.frame_passed();
        host.call_each(quenlor::ModCallback::on_update);
        host.scan();
        longest = std::max(longest, Clock::now() - began);
        all_failed = true;
        for (const quenlor::ModInfo& info : host.mods()) {
          if (info.id == "ordinary") ordinary_running = info.status == quenlor::ModStatus::running;
          else all_failed = all_failed && info.status == quenlor::ModStatus::failed;
        }
      }
    }
    if (!all_failed) state.SkipWithError("a hostile mod did not fail");
    if (!ordinary_running) state.SkipWithError("the ordinary mod stopped");
    const double seconds = std::chrono::duration<double>(longest).count();
    state.SetIterationTime(seconds);
    state.counters["ratio"] = seconds / std::chrono::duration<double>(config.run_time_limit).count();
  }
  std::filesystem::remove_all(mods.parent_path());
}

const bool registered = [] {
  static const std::vector<qvtest::HostileMod> cases = stall_cases();
  for (const qvtest::HostileMod& hostile : cases)
    benchmark::RegisterBenchmark(("HostileModStall/" + hostile.id).c_str(), HostileModStall, hostile)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();
}  // namespace
