// src/game/player/player_update.h: the player's step of each pass: quick saves and loads, the death
// states, the menu, talking and interacting, walking, turning and looking, swings and magic, and
// the per-update timers of status effects and equipment.
#pragma once
#include <cstdint>

#include "src/lib/console_types.h"

extern std::uint32_t player_previous_input;
extern std::int32_t player_movement_velocity_limit;
extern std::int32_t player_turn_step_limit;
// The view shake of the damage frames, by update state 0 to 7.
extern SVECTOR player_damage_view_rotation_offsets[8];
// The colour matrix of full darkness.
extern std::int16_t player_darkness_color_matrix[3][3];

void player_update_reset_module_state();
void player_update();  // trampoline
void qv_game_player_update();
// One axis of the walking step: up and down buttons held, step, limit and release.
std::int16_t player_axis_step(std::int16_t value, bool up, bool down, int step, int limit, int release);
// Fires the pending shots of a weapon's magic.
void player_update_weapon_magic();
// Rebuilds the floor and the equipment after a saved game was put into the records.
void player_restore_loaded_game();
// Replaces the running game by the one `loader` puts into the records; the loader's result.
bool player_replace_game(bool (*loader)());
