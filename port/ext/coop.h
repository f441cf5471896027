// port/ext/coop.h: the co-op session as the host and the game see it.
#pragma once

namespace qv {
void coop_between_updates();
bool coop_backs_out_of_menu();  // true while co-op wants the open game menu closed
bool coop_player_down();        // true while the local player is down in co-op play
}  // namespace qv
