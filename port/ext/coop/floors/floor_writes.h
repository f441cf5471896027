// port/ext/coop/floors/floor_writes.h: the changes of a floor's map objects, talking characters and floor
// flags since the last broadcast, made by the floor's runner and applied by the other players, with
// flags that only ever step forward.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/ext/coop/wire/messages.h"

namespace qv::ext {
constexpr std::uint8_t COOP_WRITES_VERSION = 2;

// The writes since the last call: empty the first time on a floor (the baseline is taken) and
// whenever nothing changed.
std::vector<std::uint8_t> coop_floor_writes();
// Applies another player's writes to the current floor; false, with nothing changed, when any part
// of them is refused.
bool coop_floor_apply_writes(std::span<const std::uint8_t> bytes);
// Writes as the floor's slots they leave (a map object's slot its own number, a talking character's
// 256 on, the floor's flags 384), their stamps unset; empty for writes that cannot be read.
std::vector<CoopFloorSlot> coop_floor_write_slots(std::span<const std::uint8_t> bytes);
// Slots, each once and in slot order, as writes to apply; nullopt when one is not a slot's value.
std::optional<std::vector<std::uint8_t>> coop_floor_slot_writes(std::span<const CoopFloorSlot> slots);
// Forgets the baseline, so that the next writes take it again.
void coop_floor_writes_forget();
// The saved world's floor flags within their ranges.
bool coop_floor_flags_valid(std::span<const std::uint8_t, 9> flags);
// The flags shared live on a floor: floor 1's and floor 5's script bytes, none on other floors.
std::vector<std::uint8_t> coop_floor_shared_flags(std::int32_t floor);
}  // namespace qv::ext
