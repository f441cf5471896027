// benchmarks/mod_benchmark.cpp: a Lua-heavy mod callback in the sandbox against a plain Lua state.
// The sandbox's count hook, deadline and library charges should cost at most half again.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "libquenlor/src/mods/mods.h"

namespace {
// About a million VM instructions of table and string work per call.
constexpr const char* SCRIPT = R"(
function on_update()
  local words = {}
  for i = 1, 36000 do
    words[i] = string.format("%d:%s", i * 7 % 1000, ("ab"):rep(i % 5))
  end
  table.sort(words)
  local total, counts = 0, {}
  for i = 1, #words do
    local key, tail = words[i]:match("^(%d+):(.*)$")
    counts[key] = (counts[key] or 0) + #tail
    total = total + #words[i]
  end
  local parts = {}
  for key, count in pairs(counts) do parts[#parts + 1] = key .. "=" .. count end
  result = #table.concat(parts, ",") + total
end
)";

std::filesystem::path make_mod_folder() {
  char pattern[] = "/tmp/quenlor-mod-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) std::abort();
  const std::filesystem::path mods = std::filesystem::path(made) / "mods";
  std::filesystem::create_directories(mods / "bench");
  std::ofstream(mods / "bench" / "main.lua") << SCRIPT;
  std::ofstream(mods / "bench" / "mod.json") << "{\"default_enabled\":true}";
  return mods;
}

void ModCallbackInSandbox(benchmark::State& state) {
  const std::filesystem::path mods = make_mod_folder();
  quenlor::ModHostConfig config;
  config.mods_dir = mods;
  config.api_version = "1.1";
  {
    quenlor::ModHost host(config);
    host.scan();
    for (auto _ : state) {
      host.frame_passed();  // as the game does before every frame's updates
      host.call("bench", quenlor::ModCallback::on_update);
    }
    if (host.mods().at(0).status != quenlor::ModStatus::running) state.SkipWithError("the mod failed");
  }
  std::filesystem::remove_all(mods.parent_path());
}
BENCHMARK(ModCallbackInSandbox)->Unit(benchmark::kMillisecond);

void ModCallbackInPlainState(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, SCRIPT) != LUA_OK) state.SkipWithError("the script does not load");
  for (auto _ : state) {
    lua_getglobal(lua, "on_update");
    if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      state.SkipWithError("the script failed");
      break;
    }
  }
  lua_close(lua);
}
BENCHMARK(ModCallbackInPlainState)->Unit(benchmark::kMillisecond);
}  // namespace
