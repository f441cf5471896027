// src/game/animation_cache.cpp: the twelve cached morphs of animated models.
#include "src/game/animation_cache.h"

// For now: no model is animated, so the cache holds no record to mark, free or clear.
void qv_game_animation_cache_mark_stale() {}
void qv_game_animation_cache_release_stale() {}
void qv_game_animation_cache_reset() {}
void qv_game_animation_cache_release_all() {}
