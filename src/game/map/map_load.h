// src/game/map/map_load.h: loading and leaving floors, and the saved world: filing the current floor
// into its saved record and putting the record back after the floor's files are loaded.
#pragma once
#include <cstdint>

#include "src/game/map/map_object_pool.h"
#include "src/game/map/map_saved_world.h"

constexpr int QV_MAP_MOD_FLOOR_FIRST = 6;
constexpr int QV_MAP_MOD_FLOOR_COUNT = 16;  // floors 6 to 21

// The records of the floors that mods add (6 to 21); zeroed with a new game.
extern QvMapSavedFloor map_mod_floor_records[QV_MAP_MOD_FLOOR_COUNT];
// Saved records refused at a floor load because they broke the pools' or the map's limits or did
// not fit the loaded floor (they come from save files and co-op peers); the floor loads as new.
extern std::uint32_t map_refused_floor_records;

// The floor's record: 1..5 from the saved world, 6..21 the mods' table; any other stops the program.
QvMapSavedFloor& map_saved_floor(std::uint8_t floor);
// Whether the record's counts, slot numbers and cells stay within the pools and the map.
bool map_saved_floor_within_limits(const QvMapSavedFloor& record);

void map_world_state_persist();  // trampoline; files the current floor
void qv_game_map_world_state_persist();
bool map_saved_link_valid(QvMapObjectOperation operation, QvMapObjectLink link);  // trampoline
bool qv_game_map_saved_link_valid(QvMapObjectOperation operation, QvMapObjectLink link);
// After the current floor's files are loaded.
void map_restore_floor_state();
void map_refresh_dialogue_stages();
void map_load_floor();  // trampoline; the current floor and variant of player_state
void qv_game_map_load_floor();
void map_load_floor_wrapper();  // trampoline
void qv_game_map_load_floor_wrapper();
void map_unload_floor();  // trampoline
void qv_game_map_unload_floor();

void map_load_reset_module_state();
