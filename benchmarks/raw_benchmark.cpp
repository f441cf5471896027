// benchmarks/raw_benchmark.cpp: a qv.raw leaf read against a plain Lua table field and a bound getter in the
// same Lua state, and a hooked call with one empty after handler against a bare lua_pcall of the same Lua
// function, each pair timed in turn in one run so that a loaded machine slows both sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "generated/raw_layer.h"
#include "libquenlor/src/mods/mods.h"
#include "src/game/player/player.h"
#include "tests/support/raw_fixture.h"

namespace {
constexpr int READS = 1000;
bool quick() { return std::getenv("QUENLOR_BENCHMARK_QUICK") != nullptr; }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One mod whose callbacks each make READS reads in the sandbox: on_update of a qv.raw leaf,
// on_draw of a plain Lua table's field, on_between_updates of the bound getter. Each round times one
// call of each, in turn, after one frame_passed() as the program calls it once per frame (without it
// the per-frame budget would soon stop the callbacks and the reads would be skipped).
// Counters: ns per read of each kind (the medians of the rounds) and, per round, the raw and getter
// reads as ratios to the table read (raw_to_table: at most 6 is wanted).
void LeafReads(benchmark::State& state) {
  player_state.vitals.current_hp = 42;
  const std::string loop = "  for i = 1, " + std::to_string(READS) + " do local hp = ";
  const std::string script = "local t = {vitals = {current_hp = 42}}\n"
                             "function on_update()\n" + loop + "qv.raw.player_state.vitals.current_hp end\nend\n"
                             "function on_draw()\n" + loop + "t.vitals.current_hp end\nend\n"
                             "function on_between_updates()\n" + loop + "qv.player.hp end\nend\n";
  const std::filesystem::path mods = make_mod_folder(script);
  std::vector<double> raw, table, getter, raw_ratio, getter_ratio;
  {
    quenlor::ModHost host(bench_config(mods));
    host.scan();
    const auto timed = [&](quenlor::ModCallback callback) {
      host.frame_passed();
      const auto start = std::chrono::steady_clock::now();
      host.call("bench", callback);
      return seconds_since(start) / READS * 1e9;
    };
    for (auto _ : state) {
      const double r = timed(quenlor::ModCallback::on_update);
      const double t = timed(quenlor::ModCallback::on_draw);
      const double g = timed(quenlor::ModCallback::on_between_updates);
      state.SetIterationTime((r + t + g) * READS * 1e-9);
      raw.push_back(r);
      table.push_back(t);
      getter.push_back(g);
      raw_ratio.push_back(r / t);
      getter_ratio.push_back(g / t);
    }
    if (host.mods().at(0).status != quenlor::ModStatus::running) state.SkipWithError("the mod failed");
  }
  state.counters["raw_ns"] = median(raw);
  state.counters["table_ns"] = median(table);
  state.counters["getter_ns"] = median(getter);
  state.counters["raw_to_table"] = median(raw_ratio);
  state.counters["getter_to_table"] = median(getter_ratio);
  std::filesystem::remove_all(mods.parent_path());
}
BENCHMARK(LeafReads)->UseManualTime()->Iterations(quick() ? 1 : 2000);

// A hooked game function with one mod's empty after handler, through the real mod host (the
// dispatcher, the frame budget, the values), against a bare lua_pcall from C of the same Lua function
// with the same values (the result, then the arguments) in a plain Lua state; and the same hooked
// function with no handler. Each round times CALLS of each, in turn, with one frame_passed() per
// call as the program has one per frame. Counters: ns per call and the ratios after_to_pcall (at most
// 2 is wanted) and after_to_none.
constexpr int CALLS = 200;
const char* const HANDLER = "function(result, a, b) end";

void HookAfterHandler(benchmark::State& state) {
  qvtest::fx_reset();
  const std::filesystem::path mods =
      make_mod_folder(std::string("local handler = ") + HANDLER + "\nqv.hook.after.fx_add(handler)\n"
                      "function on_update() qv.hook.after.fx_add(nil) end\n"
                      "function on_draw() qv.hook.after.fx_add(handler) end\n");
  lua_State* bare = luaL_newstate();
  if (luaL_dostring(bare, (std::string("return ") + HANDLER).c_str()) != LUA_OK) std::abort();
  const int handler = lua_gettop(bare);
  std::vector<double> after, none, pcall, after_ratio, none_ratio;
  {
    quenlor::ModHost host(bench_config(mods));
    host.scan();
    const auto hooked = [&] {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < CALLS; ++i) {
        benchmark::DoNotOptimize(qvtest::fx_add(1, 2));
        host.frame_passed();
      }
      return seconds_since(start) / CALLS * 1e9;
    };
    for (auto _ : state) {
      const double a = hooked();
      host.call("bench", quenlor::ModCallback::on_update);  // the handler removed
      const double n = hooked();
      host.call("bench", quenlor::ModCallback::on_draw);  // and set again
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < CALLS; ++i) {
        lua_pushvalue(bare, handler);
        lua_pushinteger(bare, 3);
        lua_pushinteger(bare, 1);
        lua_pushinteger(bare, 2);
        if (lua_pcall(bare, 3, 0, 0) != LUA_OK) std::abort();
        host.frame_passed();
      }
      const double p = seconds_since(start) / CALLS * 1e9;
      state.SetIterationTime((a + n + p) * CALLS * 1e-9);
      after.push_back(a);
      none.push_back(n);
      pcall.push_back(p);
      after_ratio.push_back(a / p);
      none_ratio.push_back(a / n);
    }
    if (host.mods().at(0).status != quenlor::ModStatus::running) state.SkipWithError("the mod failed");
    if (qvtest::fx_add(1, 2) != 3) state.SkipWithError("the hooked call's result changed");
  }
  lua_close(bare);
  state.counters["after_ns"] = median(after);
  state.counters["none_ns"] = median(none);
  state.counters["pcall_ns"] = median(pcall);
  state.counters["after_to_pcall"] = median(after_ratio);
  state.counters["after_to_none"] = median(none_ratio);
  std::filesystem::remove_all(mods.parent_path());
}
BENCHMARK(HookAfterHandler)->UseManualTime()->Iterations(quick() ? 1 : 2000);
}  // namespace
