// port/ext/coop/coop.cpp: the co-op session as the host and the game see it: the game's hook that closes
// its menus while the player is down, or once the session has ended and its world is to be left.
#include "port/ext/coop/coop.h"

#include "port/ext/coop/coop_state.h"
#include "src/game/player/player.h"

namespace qv {
bool coop_backs_out_of_menu() {
  return ext::coop.in_play && (player_state.vitals.current_hp == 0 || ext::coop.room_gone);
}
}  // namespace qv
