// port/ext/coop_downs.cpp: the local player's down state in a co-op room as the pose stream and the
// drawing of other players read it.
#include "port/ext/coop_downs.h"

namespace qv::ext {
// For now: going down in a room is not there yet, so the local player is never down.
bool coop_death_down() { return false; }
// For now: the fight timer comes with going down.
bool coop_death_fighting() { return false; }
// For now: nobody's eyes are watched until going down is there.
std::uint64_t coop_death_eyes_peer() { return 0; }
}  // namespace qv::ext
