// src/game/automap_publish.cpp: publishes the current floor and the player's place to the automap.
#include "src/game/automap_publish.h"

#include "port/platform/automap.h"
#include "src/game/player.h"

// For now: publishes the floor and the player's position in cells; cell classes, hazards and
// markers are not filled.
void automap_publish() {
  qv::AutomapSnapshot& map = *qv::automap_snapshot();
  ++map.publishes;
  const std::int32_t floor = player_state.progress_state.current_floor;
  if (floor < 1 || floor > qv::AUTOMAP_FLOORS) {
    map.floor = 0;
    return;
  }
  map.floor = floor;
  map.player_x = static_cast<float>(player_state.camera_position.vx) / 2000.0f;
  map.player_z = static_cast<float>(player_state.camera_position.vz) / 2000.0f;
  qv::automap_published();
}
