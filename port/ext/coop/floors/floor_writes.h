// port/ext/coop/floors/floor_writes.h: the changes of a floor's map objects, talking characters and floor
// flags since the last broadcast, made by the floor's runner and applied by the other players, with
// flags that only ever step forward.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace qv::ext {
constexpr std::uint8_t COOP_WRITES_VERSION = 2;

// The writes since the last call: empty the first time on a floor (the baseline is taken) and
// whenever nothing changed.
std::vector<std::uint8_t> coop_floor_writes();
// Applies another player's writes to the current floor; false, with nothing changed, when any part
// of them is refused.
bool coop_floor_apply_writes(std::span<const std::uint8_t> bytes);
// Forgets the baseline, so that the next writes take it again.
void coop_floor_writes_forget();
// The saved world's floor flags within their ranges.
bool coop_floor_flags_valid(std::span<const std::uint8_t, 9> flags);
// The flags shared live on a floor: floor 1's and floor 5's script bytes, none on other floors.
std::vector<std::uint8_t> coop_floor_shared_flags(std::int32_t floor);
}  // namespace qv::ext
