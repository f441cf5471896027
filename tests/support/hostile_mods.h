// tests/support/hostile_mods.h: mods that try to hold the game's thread, for the hostile-mod suite
// and the stall benchmark.
#pragma once
#include <string>
#include <vector>

namespace qvtest {
struct HostileMod {
  std::string id, script;  // script: the mod's main.lua
};

// Mods whose work runs where no count hook fires (library calls, their callbacks, the compiler)
// or that loop for ever; each must fail with its budget, time or memory text.
std::vector<HostileMod> bounded_hostile_mods();
}  // namespace qvtest
