// src/game/map_saved_world.h: the saved state of the five floors, as a saved game carries it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int QV_MAP_SAVED_FLOOR_COUNT = 5;
constexpr int QV_MAP_SAVED_FLOOR_BYTES = 1690;

enum QvMapAreaTriggerStage : std::uint8_t {
  QV_MAP_TRIGGER_AWAIT_ENTRY = 0,
  QV_MAP_TRIGGER_AWAIT_EXIT = 1,
  QV_MAP_TRIGGER_COMPLETE = 2,
};
enum QvMapScriptFlag : std::uint8_t { QV_MAP_SCRIPT_UNSET = 0, QV_MAP_SCRIPT_SET = 1 };

// The bytes of the floors' script state: floor1[] (QvMapFloor1Script), floor3[] and floor5[].
enum QvMapFloor1Script : int {
  QV_MAP_FLOOR1_OBJECT_REMOVAL_STAGE = 0,  // QvMapAreaTriggerStage
  QV_MAP_FLOOR1_ACTOR_ACTIVATION_STAGE = 1,  // QvMapAreaTriggerStage
  QV_MAP_FLOOR1_PASSAGE_OPENED = 2,
  QV_MAP_FLOOR1_REVIVAL_ENABLED = 3,
};
enum QvMapFloor3Script : int { QV_MAP_FLOOR3_REVEALED_PIECE_COUNT = 0 };  // 0..4
enum QvMapFloor5Script : int {
  QV_MAP_FLOOR5_CHARACTER_ARRIVED = 0,
  QV_MAP_FLOOR5_WEAPON_TRANSFORMED = 1,
  QV_MAP_FLOOR5_BOSS_ENCOUNTER_STARTED = 2,
  QV_MAP_FLOOR5_BOSS_DEFEAT = 3,
};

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
