// src/game/animation_cache.h: the twelve cached morphs of animated models.
#pragma once

void animation_cache_mark_stale();  // trampoline
void qv_game_animation_cache_mark_stale();
void animation_cache_release_stale();  // trampoline
void qv_game_animation_cache_release_stale();
void animation_cache_reset();  // trampoline
void qv_game_animation_cache_reset();
void animation_cache_release_all();  // trampoline
void qv_game_animation_cache_release_all();
