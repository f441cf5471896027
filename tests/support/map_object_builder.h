// tests/support/map_object_builder.h: map-object placements and definitions of a synthetic floor,
// as the floor and common files store them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "src/game/map/map_object_pool.h"

namespace qvtest {
// A map object's link from its eight bytes as numbers (notification ids included).
constexpr QvMapObjectLink map_link(std::uint8_t link_id, std::uint8_t action_parameter,
                                   std::uint16_t spawn_sequence, std::int16_t vertical_velocity,
                                   std::uint8_t linked_notification,
                                   std::uint8_t default_notification) {
  return {link_id,
          action_parameter,
          spawn_sequence,
          vertical_velocity,
          static_cast<QvNotificationId>(linked_notification),
          static_cast<QvNotificationId>(default_notification)};
}

struct ObjectPlacement {
  std::uint8_t object_id = 0;
  std::uint8_t cell_x = 0, cell_z = 0;
  std::uint16_t yaw = 0;
  std::int16_t local_x = 1000, local_z = 1000;
  std::int16_t height = 0;  // above the cell's floor
  QvMapObjectLink link{QV_MAP_OBJECT_LINK_NONE, QV_MAP_OBJECT_NO_PARTNER, 0, 0,
                       QV_NOTIFICATION_NONE,    QV_NOTIFICATION_NONE};
};

// Object ids of the synthetic definitions below.
constexpr std::uint8_t WORLD_DOOR_ID = 119;       // a hinged door
constexpr std::uint8_t WORLD_SWITCH_ID = 135;     // an effect switch
constexpr std::uint8_t WORLD_CONTAINER_ID = 80;   // an item container
constexpr std::uint8_t WORLD_LIFT_DOOR_ID = 117;  // a lifting gate

// The 20-byte placement records followed by the 0xFF end marker.
std::string object_placements_chunk(const std::vector<ObjectPlacement>& placements);
// The common file's 160 definitions: the ids above with their behaviour and radii; others zero.
std::vector<QvMapObjectDefinition> world_object_definitions();
std::string object_definitions_chunk(const std::vector<QvMapObjectDefinition>& definitions);
}  // namespace qvtest
