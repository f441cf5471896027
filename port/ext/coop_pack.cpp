// port/ext/coop_pack.cpp: what the co-op party hears of the player's pack: the cause of its next
// change and the copies of an item the other players wear.
#include "port/ext/coop_pack.h"

#include "port/ext/coop_state.h"

namespace qv {
void coop_pack_cause(PackCause cause) { ext::coop.pack_cause = static_cast<std::uint8_t>(cause); }
// For now: without co-op play nobody else wears anything.
int coop_worn_by_others(std::uint8_t) { return 0; }
}  // namespace qv
