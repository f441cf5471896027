// src/game/map/map_saved_world.h: the saved state of the five floors, as a saved game carries it.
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

// The floors' script state, a byte each, as saves carry it.
struct QvMapFloor1Script {
  QvMapAreaTriggerStage object_removal_stage;
  QvMapAreaTriggerStage actor_activation_stage;
  QvMapScriptFlag passage_opened;
  QvMapScriptFlag revival_enabled;
};
static_assert(sizeof(QvMapFloor1Script) == 4);
struct QvMapFloor3Script {
  std::uint8_t revealed_piece_count;  // 0..4
};
static_assert(sizeof(QvMapFloor3Script) == 1);
struct QvMapFloor5Script {
  QvMapScriptFlag character_arrived;
  QvMapScriptFlag weapon_transformed;
  QvMapScriptFlag boss_encounter_started;
  QvMapScriptFlag boss_defeat;
};
static_assert(sizeof(QvMapFloor5Script) == 4);

// One floor's saved record: visited flag, talking characters, map objects, links and cells.
struct QvMapSavedFloor {
  std::uint8_t records[QV_MAP_SAVED_FLOOR_BYTES];
};
static_assert(sizeof(QvMapSavedFloor) == 1690);

struct QvMapSavedWorld {
  QvMapFloor1Script floor1;
  QvMapFloor3Script floor3;
  QvMapFloor5Script floor5;
  QvMapSavedFloor floors[QV_MAP_SAVED_FLOOR_COUNT];  // floors 1 to 5
};
static_assert(sizeof(QvMapSavedWorld) == 8459);
static_assert(offsetof(QvMapSavedWorld, floor3) == 4);
static_assert(offsetof(QvMapSavedWorld, floor5) == 5);
static_assert(offsetof(QvMapSavedWorld, floors) == 9);
