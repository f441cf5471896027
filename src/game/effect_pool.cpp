// src/game/effect_pool.cpp: the pool of effects.
#include "src/game/effect_pool.h"

// For now: the pool holds no effects, so there is nothing to reset.
void qv_game_effect_pool_reset() {}
