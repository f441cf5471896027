// tests/support/actor_builder.h: creature placements and definitions of a synthetic floor, as the
// floor file stores them, and a plain walking creature to build on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/game/actors/actor_pool.h"

namespace qvtest {
struct ActorPlacement {
  std::uint8_t slot_state = QV_ACTOR_SLOT_PERSISTENT;
  std::uint8_t definition_id = 0;
  std::uint8_t culling_mode = 0;
  std::uint8_t heading_quadrant = 0;
  std::uint8_t tile_z = 0, tile_x = 0;
  std::uint8_t spawn_chance = 255;
  std::uint8_t death_drop_object_id = 0;
  std::int16_t local_z = 1000, local_x = 1000;
};

// The 16-byte placement records followed by the 0xFF end marker.
std::string actor_placements_chunk(const std::vector<ActorPlacement>& placements);
// A creature that idles, walks, bites, reacts and dies; no jump, special, drift or effects.
QvActorDefinition walking_actor_definition();
// `count` definitions of 152 bytes (the first `given` from `definitions`, the rest walking ones).
std::string actor_definitions_chunk(const std::vector<QvActorDefinition>& definitions,
                                    int count = 12);
// Resets the collision and creature modules and lays floor 1 as one open, flat, walkable map.
void reset_open_floor();
// On the open floor, every creature slot, effect record, talking character and map object free and
// the saved world empty, with the player on `floor`: a floor with nothing on it to share.
void empty_open_floor(int floor);
// Puts back the game modules a creature test touches, so later tests start from the load state.
void leave_open_floor();
}  // namespace qvtest
