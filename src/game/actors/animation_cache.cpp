// src/game/actors/animation_cache.cpp: the twelve cached morphs of animated models: an instance's clip and
// phase turned into the vertices the model projection draws.
#include "src/game/actors/animation_cache.h"

#include <algorithm>

#include "port/platform/host/host.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/render/render.h"
#include "src/lib/tmd.h"

// Turns an instance's clip and phase into vertices to draw. A bind gives the instance a record,
// keeps the pose of its current keyframe there and adds the blended rest morph in a scratch buffer
// that the instances share. Record and instance point at each other: owner_slot holds the address
// of the instance's field, so a release can clear it. The stale marks work as a sweep: mark_stale,
// then the binds, then release_stale, which frees the records that no bind has made live again in
// between.
QvAnimationCacheRecord (&animation_cache_records)[QV_ANIMATION_CACHE_RECORD_COUNT] =
    game_graphics_runtime.animation_cache_records;

namespace {
SVECTOR s_poses[QV_ANIMATION_CACHE_RECORD_COUNT][QV_MORPH_VERTEX_CAPACITY];  // one pose per record

// The record's place in animation_cache_records picks its row of s_poses, so `record` must be an
// element of that array, not a copy.
void resize_vertices(QvAnimationCacheRecord& record, int count) {
  record.vertices = std::span<SVECTOR>(s_poses[&record - animation_cache_records], static_cast<std::size_t>(count));
}

void bind_record(QvAnimationCacheRecord& record, QvAnimationCacheRecord** owner, int slot, int count) {
  record.asset_index = static_cast<std::int16_t>(slot);
  record.owner_slot = owner;
  record.state = QV_ANIMATION_CACHE_LIVE;  // taken: a release of all records during the resize frees it
  resize_vertices(record, count);
  record.state = QV_ANIMATION_CACHE_LIVE;
  record.owner_slot = owner;
  *owner = &record;
}

}  // namespace

bool render_bind_instance_vertices(QvAnimationCacheRecord** owner, int slot, std::uint8_t clip,
                                   std::uint16_t phase, int count) {
  if (count > QV_MORPH_VERTEX_CAPACITY) qv::host_fail("Animated model exceeds vertex capacity.");
  asset_registry_select(slot);
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvAnimationData& animation = asset_animations[slot];
  // Without a clip the model's own vertices are the source, so a record held from an earlier clip
  // goes back to the pool; the release also sets *owner to null.
  if (animation.clips.empty() || clip == QV_ANIMATION_CLIP_NONE) {
    if (*owner != nullptr) animation_cache_release(*owner);
    tmd_select_object_vertices(render_tmd_context(), 0);
    return true;
  }
  if (static_cast<std::uint32_t>(count) != animation.vertex_count) {
    qv::host_fail("Animation vertex count differs from its model.");
  }
  if (clip >= animation.clips.size()) qv::host_fail("Animation clip index exceeds its resource.");

  QvAnimationCacheRecord* record = *owner;
  if (record == nullptr) {
    for (QvAnimationCacheRecord& r : animation_cache_records) {
      if (r.state == QV_ANIMATION_CACHE_FREE) {
        record = &r;
        break;
      }
    }
    if (record == nullptr) return false;
    // `clip` cannot be QV_ANIMATION_CLIP_NONE past the early return, so this forces the pose to be
    // rebuilt below. Otherwise a reused record with the same clip and keyframe numbers would keep
    // the pose of its former model.
    record->clip_index = QV_ANIMATION_CLIP_NONE;
    bind_record(*record, owner, slot, count);
  } else if (record->asset_index != slot) {
    record->vertices = {};
    record->clip_index = QV_ANIMATION_CLIP_NONE;
    bind_record(*record, owner, slot, count);
  }

  const QvAnimationClipData& clip_data = animation.clips[clip];
  const QvAnimationKeyAt at = animation_key_at(animation, clip_data, phase);
  const std::uint32_t keyframe = at.keyframe;
  const std::uint32_t f = at.blend;
  const QvAnimationKeyframe& key = animation.keyframes[clip_data.first_keyframe + keyframe];

  // Phases within one keyframe share the stored pose. A new clip or keyframe starts again from the
  // model's own vertices and adds the keyframe's morphs at weight 4096.
  if (record->clip_index != clip || record->keyframe_index != keyframe) {
    tmd_select_object_vertices(render_tmd_context(), 0);
    const std::span<const SVECTOR> pose = tmd_vertices(render_tmd_context(), count);
    std::copy(pose.begin(), pose.end(), record->vertices.begin());
    for (std::uint32_t i = 0; i < key.morph_count; ++i) {
      const std::uint16_t index = animation.morph_indices[key.first_morph_index + i];
      animation_add_morph(animation, animation.morphs[index], 4096, record->vertices);
    }
    record->rest_morph = key.rest_morph;
  }
  record->clip_index = static_cast<QvAnimationClip>(clip);
  record->keyframe_index = static_cast<std::uint16_t>(keyframe);

  // The blend goes into a copy. Added to the record itself, it would pile up from one call to the
  // next while the keyframe stays the same.
  std::copy(record->vertices.begin(), record->vertices.begin() + count, g.morph_scratch);
  animation_add_morph(animation, animation.morphs[record->rest_morph], f,
                      {g.morph_scratch, static_cast<std::size_t>(count)});
  // The next animated bind overwrites the scratch buffer, so these vertices must be used before
  // then.
  tmd_vertex_source = {g.morph_scratch, static_cast<std::uint32_t>(count)};
  // Lifts a stale mark from a record that was already bound, so that release_stale keeps it.
  record->state = QV_ANIMATION_CACHE_LIVE;
  return true;
}

void animation_cache_release(QvAnimationCacheRecord* record) {
  record->state = QV_ANIMATION_CACHE_FREE;
  if (record->owner_slot != nullptr) *record->owner_slot = nullptr;
  record->owner_slot = nullptr;
  record->vertices = {};
}

void qv_game_animation_cache_mark_stale() {
  for (QvAnimationCacheRecord& r : animation_cache_records) {
    // Free records must stay free: the search for a new record accepts no other state.
    if (r.state != QV_ANIMATION_CACHE_FREE) r.state = QV_ANIMATION_CACHE_STALE;
  }
}

void qv_game_animation_cache_release_stale() {
  for (QvAnimationCacheRecord& r : animation_cache_records) {
    if (r.state == QV_ANIMATION_CACHE_STALE) animation_cache_release(&r);
  }
}

void qv_game_animation_cache_release_all() {
  for (QvAnimationCacheRecord& r : animation_cache_records) {
    if (r.state != QV_ANIMATION_CACHE_FREE) animation_cache_release(&r);
  }
}

// Unlike the releases, this does not write through owner_slot; the instances' fields stay as they
// are.
void qv_game_animation_cache_reset() {
  for (QvAnimationCacheRecord& r : animation_cache_records) {
    r.state = QV_ANIMATION_CACHE_FREE;
    r.vertices = {};
  }
}
