// src/game/map_saved_world.h: the saved state of the five floors, as a saved game carries it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int QV_MAP_SAVED_FLOOR_COUNT = 5;
constexpr int QV_MAP_SAVED_FLOOR_BYTES = 1690;

// One floor's saved record: visited flag, talking characters, map objects, links and cells.
struct QvMapSavedFloor {
  std::uint8_t bytes[QV_MAP_SAVED_FLOOR_BYTES];
};
static_assert(sizeof(QvMapSavedFloor) == 1690);

struct QvMapSavedWorld {
  std::uint8_t floor1[4];  // floor 1's script state
  std::uint8_t floor3[1];
  std::uint8_t floor5[4];
  QvMapSavedFloor floors[QV_MAP_SAVED_FLOOR_COUNT];  // floors 1 to 5
};
static_assert(sizeof(QvMapSavedWorld) == 8459);
static_assert(offsetof(QvMapSavedWorld, floors) == 9);
