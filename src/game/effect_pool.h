// src/game/effect_pool.h: the pool of effects.
#pragma once

void effect_pool_reset();  // trampoline
void qv_game_effect_pool_reset();
