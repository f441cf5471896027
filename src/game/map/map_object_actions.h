// src/game/map/map_object_actions.h: the map objects' operations run once per world update, the
// links that start them, and the search for the object the player can interact with.
#pragma once
#include <cstdint>

#include "src/game/session/audio.h"
#include "src/game/map/map_object_pool.h"

constexpr int QV_GAMEPLAY_SOUND_REF_COUNT = 13;

// Sounds of map objects, map events, floor scripts, item use, warps and floor deformations.
extern SoundRef gameplay_sound_refs[QV_GAMEPLAY_SOUND_REF_COUNT];

// Starts the operation with timer 0 when the object is idle (action 255).
void map_object_start_action_if_idle(QvMapObject* object, QvMapObjectOperation action);  // trampoline
void qv_game_map_object_start_action_if_idle(QvMapObject* object, QvMapObjectOperation action);
// Starts every idle door answering to a repeatable link; releases the emitters and hazards on it.
void map_object_pool_trigger_link(unsigned char link_id);  // trampoline
void qv_game_map_object_pool_trigger_link(unsigned char link_id);
// Clears the link (255) from every object whose definition's behaviour is 8 or below.
void map_object_pool_clear_link(unsigned char link_id);  // trampoline
void qv_game_map_object_pool_clear_link(unsigned char link_id);
// The first occupied slot from start_index whose interaction radius plus the padding reaches
// the point (for hinged doors, a point in front of the door), or -1.
int map_object_pool_find_interaction_from(int start_index, int point_x, int point_z,
                                          int radius_padding);  // trampoline
int qv_game_map_object_pool_find_interaction_from(int start_index, int point_x, int point_z,
                                                  int radius_padding);
// Runs the operation of every busy object, in slot order.
void map_object_pool_update();  // trampoline
void qv_game_map_object_pool_update();

void map_object_reset_module_state();
