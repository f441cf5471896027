// port/ext/mods.cpp: how the game drives the mods.
#include "port/ext/mods.h"

namespace qv::ext {
// For now: no mods run, so nothing is queued between updates.
void mods_between_updates() {}
}  // namespace qv::ext
