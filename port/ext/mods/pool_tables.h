// port/ext/mods/pool_tables.h: qv.actors, qv.items and qv.magic: the floor's monsters, the pack and
// the player's spells.
#pragma once
#include <cstdint>
#include <string>

#include "libquenlor/src/mods/mods.h"

namespace qv::ext {
quenlor::ModTable actors_table();
quenlor::ModTable items_table();
quenlor::ModTable magic_table();
}  // namespace qv::ext
