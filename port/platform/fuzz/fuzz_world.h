// port/platform/fuzz/fuzz_world.h: small world moves shared by the fuzzer's macros, the agent's world
// actions and the mods' between-update actions.
#pragma once
#include <optional>
#include <utility>

namespace qv {
// The first cell (rows z 1..98, then x 1..98) that is floor with floor on all four sides.
std::optional<std::pair<int, int>> first_open_cell();
// Puts the player on the centre of cell x, z of the current floor; false, with nothing done,
// unless both are 0..99.
bool player_move_to_cell(int x, int z);
}  // namespace qv
