// port/ext/coop_world.cpp: the co-op room's shared world as the game sees it.
#include "port/ext/coop_world.h"

namespace qv {
// For now: there are no co-op rooms, so no co-op world is ever in play.
bool coop_world_in_play() { return false; }
}  // namespace qv
