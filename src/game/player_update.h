// src/game/player_update.h: the player's step of each pass: pad word to walking, turning and looking.
#pragma once
#include <cstdint>

extern std::uint32_t player_previous_input;
extern std::int32_t player_movement_velocity_limit;
extern std::int32_t player_turn_step_limit;

void player_update_reset_module_state();
void player_update();  // trampoline
void qv_game_player_update();
// One axis of the walking step: up and down buttons held, step, limit and release.
std::int16_t player_axis_step(std::int16_t value, bool up, bool down, int step, int limit, int release);
