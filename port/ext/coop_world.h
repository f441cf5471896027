// port/ext/coop_world.h: the co-op room's shared world as the game sees it.
#pragma once

namespace qv {
// Whether a co-op room's world is being played; menu loads are refused meanwhile.
bool coop_world_in_play();
}  // namespace qv
