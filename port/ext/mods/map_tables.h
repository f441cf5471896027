// port/ext/mods/map_tables.h: qv.automap and qv.online: the floor as the automap sees it, and the
// other players of the online room.
#pragma once
#include <cstdint>
#include <vector>

#include "libquenlor/src/mods.h"

namespace qv::ext {
// The latest pose of another peer in the online room.
struct OnlinePose {
  std::int32_t floor = 0;
  float x = 0, z = 0;  // in cells
  float yaw = 0;       // radians
};
// The other peers of the room whose pose has arrived; empty outside a room.
std::vector<OnlinePose> online_players();

quenlor::ModTable automap_table();
quenlor::ModTable online_table();
}  // namespace qv::ext
