// port/ext/coop/coop_pack.h: what the co-op party hears of the player's pack: the cause of its next
// change and the copies of an item the other players wear.
#pragma once
#include <cstdint>

namespace qv {
enum class PackCause : std::uint8_t { None = 0, Purchase = 1, Sale = 2 };

// Records the cause reported with the next change of the player's pack.
void coop_pack_cause(PackCause cause);
// How many other party members wear the item.
int coop_worn_by_others(std::uint8_t item);
}  // namespace qv
