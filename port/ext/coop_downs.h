// port/ext/coop_downs.h: the local player's down state in a co-op room as the pose stream and the
// drawing of other players read it.
#pragma once
#include <cstdint>

namespace qv::ext {
bool coop_death_down();               // the local player is down
bool coop_death_fighting();           // not down, and fought lately or is fought now
std::uint64_t coop_death_eyes_peer();  // while down, the peer whose eyes are watched; else 0
}  // namespace qv::ext
