// src/game/session/world_update.h: one world update, and the updates that run while the game is held.
#pragma once
#include <cstdint>

extern bool world_update_running;
extern std::uint64_t world_update_last_tick;

void world_update_reset_module_state();
void game_world_update();  // trampoline
void qv_game_game_world_update();
// In an online room, runs a world update once enough ticks passed while a menu holds the game.
void game_world_update_while_held();  // trampoline
void qv_game_game_world_update_while_held();
