// src/game/render/model_asset.cpp: model assets (a TMD model with morph animations) and the placement lists
// of a floor's creatures, map objects and talking characters, decoded through the bounded reader.
#include "src/game/render/model_asset.h"

#include <algorithm>
#include <bitset>
#include <memory>

using qv::codec::Error;
using qv::codec::Reader;

// Decodes model asset bytes into flat animation arrays, and placement lists into small fixed
// records. The constructor reads and checks the header, and animation() then follows its table
// offsets, each counted from the start of the asset, to clips, keyframes and morphs. Keyframes and
// deltas of all clips share common arrays, so clips and morphs refer to them by first index and
// count. animation_key_at and animation_add_morph read those arrays through a QvAnimationData
// view. The three placement decoders share decode_list and supply their own record checks, which
// throw on a bad record.
QvAsset::QvAsset(Bytes span) : bytes(span) {
  if (span.data == nullptr || span.size < QV_ASSET_HEADER_BYTES) throw Error("invalid asset header");
  Reader in = qv::codec::reader_of(span);
  total_size = qv::codec::read_u32(in);
  clip_count = qv::codec::read_u32(in);
  tmd_offset = qv::codec::read_u32(in);
  morph_table_offset = qv::codec::read_u32(in);
  clip_table_offset = qv::codec::read_u32(in);
  // A span longer than total_size is accepted, and animation() then ignores the surplus. The morph
  // and clip table offsets are not compared here: reader_at checks them when they are used.
  if (total_size < QV_ASSET_HEADER_BYTES || span.size < total_size || tmd_offset < QV_ASSET_HEADER_BYTES ||
      tmd_offset > total_size || clip_count > QV_ASSET_MAX_CLIPS) {
    throw Error("invalid asset header");
  }
}

namespace {
Reader reader_at(Bytes asset, std::uint64_t offset) {
  Reader in = qv::codec::reader_of(asset);
  qv::codec::read_bytes(in, offset);  // an offset past the asset throws
  return in;
}
}  // namespace

// Walks the keys while adding up their durations. With durations 10 and 20, phase 15 falls in the
// second key at 5 of 20, so the blend is 5 * 4096 / 20 = 1024, or 3072 when reversed.
QvAnimationKeyAt animation_key_at(const QvAnimationData& animation, const QvAnimationClipData& clip,
                                  std::uint32_t phase) {
  std::uint32_t start = 0;
  for (std::uint32_t k = 0; k < clip.keyframe_count; ++k) {
    const QvAnimationKeyframe& key = animation.keyframes[clip.first_keyframe + k];
    // A key of zero duration never passes this test, because phase is at least start here, so the
    // division below cannot be by zero.
    if (phase < start + key.duration) {
      const std::uint32_t m = (phase - start) * 4096u / key.duration;
      return {k, key.reverse != 0 ? 4096 - m : m};
    }
    start += key.duration;
  }
  // Needs at least one key in the clip; animation() guarantees that by throwing on an empty one.
  return {clip.keyframe_count - 1, 4096};
}

void animation_add_morph(const QvAnimationData& animation, const QvAnimationMorph& morph, std::uint32_t t,
                         std::span<SVECTOR> out) {
  // Starting exactly at an end is allowed and gives a count of 0. Going past it must return, or
  // the unsigned subtractions below would wrap.
  if (morph.first_delta > animation.deltas.size() || morph.first_vertex > out.size()) return;
  const std::size_t count = std::min<std::size_t>(
      {morph.delta_count, animation.deltas.size() - morph.first_delta, out.size() - morph.first_vertex});
  const auto add = [t](std::int16_t value, std::int16_t delta) {
    // The shift rounds down, not towards zero: at t = 2048 a delta of 3 adds 1 and a delta of -3
    // adds -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value + (static_cast<std::int32_t>(t) * delta >> 12)));
  };
  for (std::size_t d = 0; d < count; ++d) {
    const QvAnimationDelta& delta = animation.deltas[morph.first_delta + d];
    SVECTOR& v = out[morph.first_vertex + d];
    v.vx = add(v.vx, delta.x);
    v.vy = add(v.vy, delta.y);
    v.vz = add(v.vz, delta.z);
  }
}

// Works in two passes: the first reads clips and keyframes and marks the morphs they name, the
// second decodes just the marked morphs, each one once however many keys share it.
QvAnimationDecoded QvAsset::animation(std::uint32_t vertex_count) const {
  QvAnimationDecoded out{};
  out.vertex_count = vertex_count;
  // Returns before the vertex check, so a model without clips may have no vertices.
  if (clip_count == 0) return out;
  if (vertex_count == 0) throw Error("animated asset has no vertices");
  const Bytes asset{bytes.data, total_size};
  auto used = std::make_unique<std::bitset<65536>>();

  Reader table = reader_at(asset, clip_table_offset);
  for (std::uint32_t c = 0; c < clip_count; ++c) {
    Reader clip = reader_at(asset, qv::codec::read_u32(table));
    const std::uint16_t keyframe_count = qv::codec::read_u16(clip);
    if (keyframe_count == 0) throw Error("animation clip has no keyframes");
    // Skips two bytes; the list of keyframe offsets starts after them.
    qv::codec::read_u16(clip);
    // Recorded before this clip's keys are appended: clips of 3 and 2 keys become {0, 3} and {3,
    // 2}.
    out.clips.push_back({static_cast<std::uint32_t>(out.keyframes.size()), keyframe_count});
    for (std::uint32_t k = 0; k < keyframe_count; ++k) {
      Reader key = reader_at(asset, qv::codec::read_u32(clip));
      QvAnimationKeyframe frame{};
      frame.reverse = qv::codec::read_s16(key);
      frame.duration = qv::codec::read_u16(key);
      frame.rest_morph = qv::codec::read_u16(key);
      frame.morph_count = qv::codec::read_u16(key);
      // Offsets may point many times at the same bytes, so the input's length alone does not bound
      // the output. These limits tie the arrays to total_size.
      if (out.keyframes.size() + 1 >= total_size ||
          out.morph_indices.size() + frame.morph_count > total_size) {
        throw Error("animation keyframes exceed input budget");
      }
      frame.first_morph_index = static_cast<std::uint32_t>(out.morph_indices.size());
      // The rest morph is not put in morph_indices, so it has to be marked separately to be
      // decoded.
      used->set(frame.rest_morph);
      for (std::uint32_t m = 0; m < frame.morph_count; ++m) {
        const std::uint16_t index = qv::codec::read_u16(key);
        used->set(index);
        out.morph_indices.push_back(index);
      }
      out.keyframes.push_back(frame);
    }
  }

  for (std::uint32_t index = 0; index < 65536; ++index) {
    if (!used->test(index)) continue;
    // The 64-bit sum cannot wrap, so a large table offset reaches the bounds check in reader_at
    // unchanged.
    Reader entry = reader_at(asset, morph_table_offset + 4ull * index);
    Reader morph = reader_at(asset, qv::codec::read_u32(entry));
    qv::codec::read_u32(morph);
    const std::uint32_t first_vertex = qv::codec::read_u32(morph);
    const std::uint32_t delta_count = qv::codec::read_u32(morph);
    // Subtracting avoids overflow in first_vertex + delta_count. With 100 vertices and a first
    // vertex of 90, 10 deltas pass and 11 throw.
    if (first_vertex > vertex_count || delta_count > vertex_count - first_vertex) {
      throw Error("morph vertices exceed model bounds");
    }
    if (out.deltas.size() + delta_count > total_size) throw Error("animation deltas exceed input budget");
    // Keeps morphs directly addressable by index. If only 2 and 5 are used, the array grows to 3
    // and then 6, and the gaps hold zero deltas.
    if (out.morphs.size() < index + 1) out.morphs.resize(index + 1);
    out.morphs[index] = {first_vertex, static_cast<std::uint32_t>(out.deltas.size()), delta_count};
    for (std::uint32_t d = 0; d < delta_count; ++d) {
      QvAnimationDelta delta{};
      delta.x = qv::codec::read_s16(morph);
      delta.y = qv::codec::read_s16(morph);
      delta.z = qv::codec::read_s16(morph);
      // Each delta takes 8 bytes in the asset; the fourth half-word is read only to reach the next
      // one.
      qv::codec::read_u16(morph);
      out.deltas.push_back(delta);
    }
  }
  return out;
}

namespace {
// Walks records of `record_bytes` until 0xFF or a full output; `store` checks and keeps one record.
template <typename Out, typename Store>
std::size_t decode_list(Bytes bytes, std::uint64_t record_bytes, std::span<Out> out, Store store) {
  Reader in = qv::codec::reader_of(bytes);
  std::size_t count = 0;
  while (count < out.size()) {
    // Looks ahead through a copy, so the byte tested is still the first byte of the record read
    // below.
    Reader peek = in;
    if (qv::codec::read_u8(peek) == 0xFF) break;
    const Bytes record = qv::codec::read_bytes(in, record_bytes);
    // If the check throws, no count is returned, though earlier records remain in the output.
    store(record.data, out[count]);
    ++count;
  }
  return count;
}

// Tests only the upper bound, since callers pass unsigned bytes that cannot be negative.
void check_cell(int row, int column, const QvPlacementLimits& limits) {
  if (row >= limits.map_size || column >= limits.map_size) throw Error("placement cell exceeds map bounds");
}

std::int16_t s16_at(const std::uint8_t* p) { return static_cast<std::int16_t>(qv::codec::load_u16(p)); }
}  // namespace

std::size_t qv_actor_placements_decode(Bytes bytes, QvPlacementLimits limits,
                                       std::span<QvActorPlacementData> out) {
  return decode_list(bytes, QV_ACTOR_PLACEMENT_BYTES, out, [&](const std::uint8_t* p, QvActorPlacementData& a) {
    a = {};
    a.slot_state = p[0];
    // Byte 1 holds two fields: 0x25 gives definition 5 and culling mode 1.
    a.definition_id = p[1] & 31;
    a.culling_mode = (p[1] >> 5) & 1;
    a.heading_quadrant = p[2];
    a.tile_z = p[3];
    a.tile_x = p[4];
    a.spawn_chance = p[5];
    a.death_drop_object_id = p[6];
    a.local_z = s16_at(p + 10);
    a.local_x = s16_at(p + 12);
    check_cell(a.tile_z, a.tile_x, limits);
    // A local offset may carry the actor out of its cell but not off the map. With 100 cells of
    // 2000 units, tile 99 accepts a local offset of 1999 (199999) and rejects 2000 (200000).
    const std::int64_t extent = static_cast<std::int64_t>(limits.map_size) * limits.cell_units;
    const std::int64_t z = static_cast<std::int64_t>(a.tile_z) * limits.cell_units + a.local_z;
    const std::int64_t x = static_cast<std::int64_t>(a.tile_x) * limits.cell_units + a.local_x;
    if (z < 0 || z >= extent || x < 0 || x >= extent) throw Error("actor position exceeds map bounds");
    if (a.slot_state > 3 || a.definition_id >= limits.definition_count || a.heading_quadrant > 3) {
      throw Error("invalid actor placement");
    }
  });
}

std::size_t qv_object_placements_decode(Bytes bytes, QvPlacementLimits limits,
                                        std::span<QvObjectPlacementData> out) {
  return decode_list(bytes, QV_OBJECT_PLACEMENT_BYTES, out, [&](const std::uint8_t* p, QvObjectPlacementData& o) {
    check_cell(p[2], p[3], limits);
    if (p[0] >= limits.definition_count) throw Error("object definition exceeds available definitions");
    // The checks above come first, so a rejected record leaves its output entry untouched.
    for (std::uint64_t i = 0; i < QV_OBJECT_PLACEMENT_BYTES; ++i) o.bytes[i] = p[i];
    o.bytes[1] = 0;
  });
}

std::size_t qv_event_placements_decode(Bytes bytes, QvPlacementLimits limits,
                                       std::span<QvEventPlacementData> out) {
  return decode_list(bytes, QV_EVENT_PLACEMENT_BYTES, out, [&](const std::uint8_t* p, QvEventPlacementData& e) {
    check_cell(p[3], p[4], limits);
    if ((p[0] != 0 && p[0] != 1 && p[0] != 3) || p[2] >= limits.definition_count || p[10] > 5 || p[13] > 2) {
      throw Error("invalid event placement");
    }
    // Copies 22 of the 24 bytes; decode_list still advances by the full record.
    for (std::size_t i = 0; i < sizeof(e.bytes); ++i) e.bytes[i] = p[i];
  });
}
