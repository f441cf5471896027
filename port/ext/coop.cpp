// port/ext/coop.cpp: the co-op session as the host and the game see it.
#include "port/ext/coop.h"

namespace qv {
// For now: a single player's game never backs out of a menu.
bool coop_backs_out_of_menu() { return false; }
// For now: without co-op play the game opens its own save menu.
bool coop_save_point() { return false; }
}  // namespace qv
