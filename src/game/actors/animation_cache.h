// src/game/actors/animation_cache.h: the twelve cached morphs of animated models: an instance's clip and
// phase turned into the vertices the model projection draws.
#pragma once
#include <cstdint>
#include <span>

#include "src/lib/console_types.h"

constexpr int QV_ANIMATION_CACHE_RECORD_COUNT = 12;

enum QvAnimationCacheState : std::int16_t {
  QV_ANIMATION_CACHE_FREE = 0,
  QV_ANIMATION_CACHE_STALE = 1,
  QV_ANIMATION_CACHE_LIVE = 2,
};

enum QvAnimationClip : std::uint8_t {
  QV_ANIMATION_CLIP_FIRST = 0,
  QV_ANIMATION_CLIP_SECOND = 1,
  QV_ANIMATION_CLIP_THIRD = 2,
  QV_ANIMATION_CLIP_FOURTH = 3,
  QV_ANIMATION_CLIP_NONE = 255,
};

struct QvAnimationCacheRecord {
  QvAnimationCacheState state;
  std::uint16_t asset_index;
  QvAnimationClip clip_index;
  std::uint16_t keyframe_index;
  std::uint16_t rest_morph;
  std::span<SVECTOR> vertices;  // the keyframe's pose, in the cache's own store
  QvAnimationCacheRecord** owner_slot;  // the instance's field that points at this record
};

// game_graphics_runtime.animation_cache_records
extern QvAnimationCacheRecord (&animation_cache_records)[QV_ANIMATION_CACHE_RECORD_COUNT];

// Makes the slot's model current with the instance's vertices as the source; false when all 12
// records are taken (the instance is not drawn this time). `owner` is the instance's record field.
bool render_bind_instance_vertices(QvAnimationCacheRecord** owner, int slot, std::uint8_t clip,
                                   std::uint16_t phase, int count);
void animation_cache_release(QvAnimationCacheRecord* record);

void animation_cache_mark_stale();  // trampoline
void qv_game_animation_cache_mark_stale();
void animation_cache_release_stale();  // trampoline
void qv_game_animation_cache_release_stale();
void animation_cache_reset();  // trampoline
void qv_game_animation_cache_reset();
void animation_cache_release_all();  // trampoline
void qv_game_animation_cache_release_all();
