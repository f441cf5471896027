// port/ext/coop.cpp: the co-op session as the host and the game see it.
#include "port/ext/coop.h"

namespace qv {
// For now: a single player's game never backs out of a menu.
bool coop_backs_out_of_menu() { return false; }
// For now: without co-op play the local player is never down.
bool coop_player_down() { return false; }
// For now: without a co-op session a dead player always restarts.
bool coop_player_died() { return false; }
// For now: a single player is never down, so there is nothing to update.
void coop_down_update(bool) {}
// For now: no party, so nobody is watched.
std::string coop_watching_text() { return {}; }
// For now: without co-op play the game opens its own save menu.
bool coop_save_point() { return false; }
// For now: without co-op play no party fight timer runs.
void coop_player_fought() {}
}  // namespace qv
