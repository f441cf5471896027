// port/ext/mods/map_tables.h: qv.automap and qv.online: the floor as the automap sees it, and the
// other players of the online room.
#pragma once
#include <cstdint>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "port/ext/online/online_room.h"

namespace qv::ext {
quenlor::ModTable automap_table();
quenlor::ModTable online_table();
}  // namespace qv::ext
