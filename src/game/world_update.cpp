// src/game/world_update.cpp: one world update, and the updates that run while the game is held.
#include "src/game/world_update.h"

// For now: no online room exists, so a held game never updates the world.
void qv_game_game_world_update_while_held() {}
