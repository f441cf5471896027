// benchmarks/raw_benchmark.cpp: a qv.raw leaf read against a plain Lua table and a bound getter, and a hooked call
// with an empty before handler against the inactive path. A raw leaf read should stay within 10 times a table read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <lua.h>

#include "generated/raw_layer.h"
#include "libquenlor/src/mods/mods.h"
#include "src/game/player/player.h"
#include "tests/support/raw_fixture.h"

namespace {
constexpr int READS = 1000;

std::filesystem::path make_mod_folder(const std::string& script) {
  char pattern[] = "/tmp/quenlor-raw-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) std::abort();
  const std::filesystem::path mods = std::filesystem::path(made) / "mods";
  std::filesystem::create_directories(mods / "bench");
  std::ofstream(mods / "bench" / "main.lua") << script;
  std::ofstream(mods / "bench" / "mod.json") << "{\"default_enabled\":true}";
  return mods;
}

quenlor::ModHostConfig bench_config(const std::filesystem::path& mods) {
  quenlor::ModHostConfig config;
  config.mods_dir = mods;
  config.api_version = "1.1";
  config.raw_layer = qv_raw_layer();
  config.call_layer = qvtest::fx_call_layer();
  config.hook_layer = qvtest::fx_hook_layer();
  // The same kind of bound field as the game's qv.player.hp.
  config.tables.push_back({"qv.player",
                           "The player.",
                           {},
                           {{"hp", "integer", "Hit points.",
                             [](lua_State* lua) { lua_pushinteger(lua, player_state.vitals.current_hp); },
                             {}}}});
  return config;
}

// READS reads of `expression` per call of on_update, in the sandbox.
void read_in_sandbox(benchmark::State& state, const std::string& expression) {
  player_state.vitals.current_hp = 42;
  const std::string script = "local t = {vitals = {current_hp = 42}}\n"
                             "function on_update()\n"
                             "  for i = 1, " + std::to_string(READS) + " do local hp = " + expression + " end\n"
                             "end\n";
  const std::filesystem::path mods = make_mod_folder(script);
  {
    quenlor::ModHost host(bench_config(mods));
    host.scan();
    for (auto _ : state) host.call("bench", quenlor::ModCallback::on_update);
    if (host.mods().at(0).status != quenlor::ModStatus::running) state.SkipWithError("the mod failed");
  }
  state.SetItemsProcessed(state.iterations() * READS);
  std::filesystem::remove_all(mods.parent_path());
}

void RawLeafRead(benchmark::State& state) { read_in_sandbox(state, "qv.raw.player_state.vitals.current_hp"); }
BENCHMARK(RawLeafRead);

void PlainTableRead(benchmark::State& state) { read_in_sandbox(state, "t.vitals.current_hp"); }
BENCHMARK(PlainTableRead);

void BoundGetterRead(benchmark::State& state) { read_in_sandbox(state, "qv.player.hp"); }
BENCHMARK(BoundGetterRead);

// A hooked game function with one mod's empty before handler, or with none.
void hooked_call(benchmark::State& state, const std::string& script) {
  qvtest::fx_reset();
  const std::filesystem::path mods = make_mod_folder(script);
  {
    quenlor::ModHost host(bench_config(mods));
    host.scan();
    for (auto _ : state) {
      benchmark::DoNotOptimize(qvtest::fx_add(1, 2));
      host.frame_passed();
    }
    if (host.mods().at(0).status != quenlor::ModStatus::running) state.SkipWithError("the mod failed");
  }
  std::filesystem::remove_all(mods.parent_path());
}

void HookEmptyBefore(benchmark::State& state) {
  hooked_call(state, "qv.hook.before.fx_add(function(a, b) end)");
}
BENCHMARK(HookEmptyBefore);

void HookInactive(benchmark::State& state) { hooked_call(state, "x = 1"); }
BENCHMARK(HookInactive);
}  // namespace
