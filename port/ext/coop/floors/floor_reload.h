// port/ext/coop/floors/floor_reload.h: the current floor reloaded from another player's record of it and,
// when given, its live state; and what the local game forgets of a floor's sharing when it leaves.
#pragma once
#include <cstdint>
#include <span>

namespace qv::ext {
// Reloads the current floor from a record and an optional capture (empty: none). False, with
// nothing changed, when the record is refused, names another floor, or the capture is refused.
// When the record holds nothing new the floor is not loaded again: only the capture is put in.
bool coop_floor_reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t> capture);
// Forgets the writes baseline and the shown frame, and frees the shown effects.
void coop_floor_forget();
}  // namespace qv::ext
