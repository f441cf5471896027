// port/ext/coop_pack.cpp: what the co-op party hears of the player's pack: the cause of its next
// change and the copies of an item the other players wear.
#include "port/ext/coop_pack.h"

#include <algorithm>

#include "port/ext/coop_state.h"

namespace qv {
void coop_pack_cause(PackCause cause) { ext::coop.pack_cause = static_cast<std::uint8_t>(cause); }
int coop_worn_by_others(std::uint8_t item) {
  using namespace qv::ext;
  if (!coop.in_play) return 0;
  if (coop.role == COOP_ROLE_HOST) return coop.host.world.current.party.worn_by_others(coop.own_id, item);
  int count = 0;
  for (const CoopPackPlayer& player : coop.guest.players) {
    if (player.player_id != coop.own_id) {
      count += static_cast<int>(std::count(player.worn.begin(), player.worn.end(), item));
    }
  }
  return count;
}
}  // namespace qv
