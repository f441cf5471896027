// tests/support/hostile_mods.cpp: mods that try to hold the game's thread, for the hostile-mod suite
// and the stall benchmark.
#include "tests/support/hostile_mods.h"

#include <cstdio>

namespace qvtest {
namespace {
// 50000 float constants that share one hash: every constant the compiler adds walks the chain of
// the ones before it.
std::string colliding_constants() {
  std::string text;
  char line[40];
  for (int i = 1; i <= 50000; ++i) {
    std::snprintf(line, sizeof line, "x=0x1.0000000%06xp0\n", i);
    text += line;
  }
  return text;
}
}  // namespace

std::vector<HostileMod> bounded_hostile_mods() {
  return {
      {"endless", "while true do end"},
      {"endless_update", "function on_update() while true do end end"},
      {"sorter",
       "local heap = {} for i = 1, 3e5 do heap[i] = {} end\n"
       "local t = {} for i = 1, 6000 do t[i] = 'collect' end table.sort(t, collectgarbage)"},
      {"constants", colliding_constants()},
      {"compiler", "function on_update() local s = ('x = 1\\n'):rep(7e5) while true do load(s) end end"},
      {"comments", "for i = 1, 100000 do load('--[[' .. ('x'):rep(3e7) .. ']]') end"},
      {"balanced", "function on_update() local s = ('('):rep(8e6) s:find('%b()') end"},
      {"backreference", "function on_update() local s = ('a'):rep(8e6) s:find('(.*)%1x') end"},
      {"packer", "while true do string.pack('c20000000', '') end"},
      {"collector", "local t = {} for i = 1, 4e5 do t[i] = {} end while true do collectgarbage() end"},
      {"mover", "table.move({1, 2, 3}, 1, math.maxinteger, 2)"},
      {"joiner", "table.concat({}, ',', 1, math.maxinteger)"},
      {"unpacker", "table.unpack({}, 1, math.maxinteger)"},
  };
}
}  // namespace qvtest
