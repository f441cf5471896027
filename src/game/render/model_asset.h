// src/game/render/model_asset.h: model assets (a TMD model with morph animations) and the placement lists
// of a floor's creatures, map objects and talking characters, decoded through the bounded reader.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "src/lib/codec.h"
#include "src/lib/console_types.h"

struct QvAnimationClipData {
  std::uint32_t first_keyframe;  // index into keyframes
  std::uint32_t keyframe_count;
};

struct QvAnimationKeyframe {
  std::int16_t reverse;     // non-zero: the blend runs backwards
  std::uint16_t duration;   // phase units of the clip
  std::uint16_t rest_morph;
  std::uint32_t first_morph_index;  // into morph_indices
  std::uint16_t morph_count;
};

struct QvAnimationMorph {
  std::uint32_t first_vertex;
  std::uint32_t first_delta;  // into deltas
  std::uint32_t delta_count;
};

struct QvAnimationDelta {
  std::int16_t x, y, z;
};

// The decoded clips of one asset; the asset registry owns them.
struct QvAnimationDecoded {
  std::vector<QvAnimationClipData> clips;
  std::vector<QvAnimationKeyframe> keyframes;
  std::vector<QvAnimationMorph> morphs;  // by morph index; unused indices stay zero
  std::vector<std::uint16_t> morph_indices;
  std::vector<QvAnimationDelta> deltas;
  std::uint32_t vertex_count;
};

// A slot's view of its decoded clips, kept in the play drawing record.
struct QvAnimationData {
  std::span<const QvAnimationClipData> clips;
  std::span<const QvAnimationKeyframe> keyframes;
  std::span<const QvAnimationMorph> morphs;
  std::span<const std::uint16_t> morph_indices;
  std::span<const QvAnimationDelta> deltas;
  std::uint32_t vertex_count;
};

inline QvAnimationData animation_view(const QvAnimationDecoded& d) {
  return {d.clips, d.keyframes, d.morphs, d.morph_indices, d.deltas, d.vertex_count};
}

// A clip's key (index within the clip) whose span holds a phase, and the blend into it (0 to 4096,
// run backwards for a reversed key); past every key, the last key at 4096.
struct QvAnimationKeyAt {
  std::uint32_t keyframe;
  std::uint32_t blend;
};
QvAnimationKeyAt animation_key_at(const QvAnimationData& animation, const QvAnimationClipData& clip,
                                  std::uint32_t phase);

// Adds the morph's deltas, each times t / 4096, to the vertices it moves, as 16-bit sums that wrap;
// deltas past the animation's and vertices past `out` are left out.
void animation_add_morph(const QvAnimationData& animation, const QvAnimationMorph& morph, std::uint32_t t,
                         std::span<SVECTOR> out);

constexpr std::uint64_t QV_ASSET_HEADER_BYTES = 20;
constexpr std::uint32_t QV_ASSET_MAX_CLIPS = 256;

// The header of a model asset over its bytes; the constructor throws "invalid asset header".
struct QvAsset {
  Bytes bytes;  // the span handed in
  std::uint32_t total_size;
  std::uint32_t clip_count;
  std::uint32_t tmd_offset;
  std::uint32_t morph_table_offset;
  std::uint32_t clip_table_offset;

  explicit QvAsset(Bytes span);
  // Decodes the clips for a model of `vertex_count` vertices; throws qv::codec::Error.
  QvAnimationDecoded animation(std::uint32_t vertex_count) const;
};

struct QvPlacementLimits {
  std::int32_t map_size;          // cells a side (100)
  std::int32_t definition_count;  // definitions available
  std::int32_t cell_units;        // world units a cell (2000)
};

struct QvActorPlacementData {
  std::uint8_t slot_state;
  std::uint8_t definition_id;  // bits 0-4 of byte 1
  std::uint8_t culling_mode;   // bit 5 of byte 1
  std::uint8_t heading_quadrant;
  std::uint8_t tile_z, tile_x;
  std::uint8_t spawn_chance;
  std::uint8_t death_drop_object_id;
  std::int16_t local_z, local_x;
};
static_assert(sizeof(QvActorPlacementData) == 12);

constexpr std::uint64_t QV_ACTOR_PLACEMENT_BYTES = 16;
constexpr std::uint64_t QV_OBJECT_PLACEMENT_BYTES = 20;
constexpr std::uint64_t QV_EVENT_PLACEMENT_BYTES = 24;

// The record's 20 bytes with byte 1 set to 0.
struct QvObjectPlacementData {
  std::uint8_t bytes[QV_OBJECT_PLACEMENT_BYTES];
};
static_assert(sizeof(QvObjectPlacementData) == 20);

// The record's first 22 bytes unchanged.
struct QvEventPlacementData {
  std::uint8_t bytes[22];
};
static_assert(sizeof(QvEventPlacementData) == 22);

// Each returns the number of records stored; decoding stops at 0xFF or a full output span.
std::size_t qv_actor_placements_decode(Bytes bytes, QvPlacementLimits limits,
                                       std::span<QvActorPlacementData> out);
std::size_t qv_object_placements_decode(Bytes bytes, QvPlacementLimits limits,
                                        std::span<QvObjectPlacementData> out);
std::size_t qv_event_placements_decode(Bytes bytes, QvPlacementLimits limits,
                                       std::span<QvEventPlacementData> out);
