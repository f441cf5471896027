// port/ext/mod_floors.cpp: the floors that mods add to the game (numbers 6 and above).
#include "port/ext/mod_floors.h"

namespace qv {
// For now: no mod adds floors, so none can be loaded.
bool mod_floor_loadable(std::int32_t) { return false; }
}  // namespace qv
