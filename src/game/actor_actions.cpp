// src/game/actor_actions.cpp: one update of the current creature's running action.
#include "src/game/actor_behaviour.h"

// For now: actions do not advance yet.
void qv_game_actor_update_current_action() {}
