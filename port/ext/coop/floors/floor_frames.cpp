// port/ext/coop/floors/floor_frames.cpp: a floor runner's frames of live creatures and their effects: the
// state-channel packets they are cut into, the playback that shows them with a small delay, and the
// whole-frame check every received frame passes before anything of it reaches the game.
#include "port/ext/coop/floors/floor_frames.h"

#include <algorithm>

#include "port/ext/coop/wire/bytes.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/items/magic.h"

namespace qv::ext {
namespace {
constexpr std::uint8_t LAST_FLOOR = 5;
constexpr std::uint8_t LAST_CELL = 99;
constexpr std::uint32_t LAST_PLACE = 199999;  // a floor is 100 cells of 2000
constexpr std::uint8_t EFFECT_SLOTS = 48;
constexpr std::uint32_t JUMP_LAG = 32;  // lag beyond the delay that makes the cursor jump

void write_effect(CoopByteWriter& w, const CoopFrameEffect& e) {
  w.u8(e.slot);
  w.u8(e.kind);
  w.u8(e.render_id);
  w.u8(e.clip);
  w.u16(e.phase);
  for (std::int32_t v : e.position) w.u32(static_cast<std::uint32_t>(v));
  for (std::int16_t v : e.rotation) w.u16(static_cast<std::uint16_t>(v));
  for (std::uint16_t v : e.scale) w.u16(v);
}

std::optional<CoopFrameEffect> read_effect(CoopByteReader& r) {
  CoopFrameEffect e;
  e.slot = r.u8();
  e.kind = r.u8();
  e.render_id = r.u8();
  e.clip = r.u8();
  e.phase = r.u16();
  for (std::int32_t& v : e.position) v = static_cast<std::int32_t>(r.u32());
  for (std::int16_t& v : e.rotation) v = static_cast<std::int16_t>(r.u16());
  for (std::uint16_t& v : e.scale) v = r.u16();
  if (!r.ok() || e.slot >= EFFECT_SLOTS || !coop_frame_effect_kind_known(e.kind)) return {};
  return e;
}

// Effect entries to the end of the bytes, in ascending slots.
bool read_effects(CoopByteReader& r, std::vector<CoopFrameEffect>& out) {
  if (r.remaining() % COOP_FRAME_EFFECT_BYTES != 0) return false;
  while (r.remaining() != 0) {
    std::optional<CoopFrameEffect> e = read_effect(r);
    if (!e || (!out.empty() && e->slot <= out.back().slot)) return false;
    out.push_back(*e);
  }
  return r.at_end();
}
}  // namespace

std::vector<std::vector<std::uint8_t>> coop_frame_encode(std::int32_t floor, std::uint32_t number,
                                                         std::span<const std::uint8_t> payload) {
  const std::size_t count = std::max<std::size_t>(1, (payload.size() + COOP_FRAME_SLICE - 1) / COOP_FRAME_SLICE);
  std::vector<std::vector<std::uint8_t>> parts;
  parts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = i * COOP_FRAME_SLICE;
    const std::size_t end = std::min(begin + COOP_FRAME_SLICE, payload.size());
    CoopByteWriter w;
    w.u8(COOP_FRAME_MARK);
    w.u8(static_cast<std::uint8_t>(floor));
    w.u32(number);
    w.u8(static_cast<std::uint8_t>(i));
    w.u8(static_cast<std::uint8_t>(count));
    w.raw(payload.subspan(begin, end - begin));
    parts.push_back(w.take());
  }
  return parts;
}

std::optional<CoopFramePart> coop_frame_decode(std::span<const std::uint8_t> bytes) {
  // A part must carry payload: every frame holds at least its creature count.
  if (bytes.size() > COOP_FRAME_PACKET || bytes.size() <= COOP_FRAME_HEAD) return {};
  CoopByteReader r(bytes);
  CoopFramePart part;
  const std::uint8_t mark = r.u8();
  part.floor = r.u8();
  part.number = r.u32();
  part.index = r.u8();
  part.count = r.u8();
  if (mark != COOP_FRAME_MARK || part.floor < 1 || part.floor > LAST_FLOOR || part.count == 0 ||
      part.count > COOP_FRAME_MAX_PARTS || part.index >= part.count)
    return {};
  part.payload.assign(bytes.begin() + COOP_FRAME_HEAD, bytes.end());
  return part;
}

void CoopFramePlayback::receive(const CoopFramePart& part) {
  if (m_cursor && part.number < *m_cursor) return;
  Frame& frame = m_frames[part.number];
  if (frame.parts.empty())
    frame.count = part.count;
  else if (frame.count != part.count)
    return;
  frame.parts.emplace(part.index, part.payload);  // the first copy stays
  if (m_frames.size() > COOP_FRAME_KEPT) m_frames.erase(m_frames.begin());
}

std::optional<std::vector<std::uint8_t>> CoopFramePlayback::step() {
  if (m_frames.empty()) return {};
  const std::uint32_t newest = m_frames.rbegin()->first;
  if (!m_cursor) m_cursor = m_frames.begin()->first;
  std::uint32_t& cursor = *m_cursor;
  const std::uint32_t lag = cursor >= newest ? 0 : newest - cursor;
  if (lag > m_delay + JUMP_LAG) {
    cursor = newest - m_delay;
    m_holding = false;
  } else if (cursor >= newest) {
    m_holding = true;
  } else if (lag > m_delay || !m_holding) {
    m_holding = false;
    cursor += lag > m_delay + 1 ? 2 : 1;
  }
  auto shown = m_frames.end();
  for (auto it = m_frames.begin(); it != m_frames.end() && it->first <= cursor; ++it)
    if (it->second.parts.size() == it->second.count) shown = it;
  if (shown == m_frames.end()) return {};
  m_frames.erase(m_frames.begin(), shown);
  std::vector<std::uint8_t> payload;
  for (const auto& [index, bytes] : shown->second.parts)
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  return payload;
}

std::vector<std::uint8_t> coop_frame_payload(const CoopFrame& frame) {
  CoopByteWriter w;
  w.u8(static_cast<std::uint8_t>(frame.actors.size()));
  for (const CoopFrameActor& a : frame.actors) {
    w.u8(a.slot);
    w.u8(a.definition);
    w.u8(a.clip);
    w.u8(a.action);
    w.u16(a.phase);
    w.u16(a.health);
    w.u8(a.cell_x);
    w.u8(a.cell_z);
    for (std::int32_t v : a.position) w.u32(static_cast<std::uint32_t>(v));
    for (std::int16_t v : a.rotation) w.u16(static_cast<std::uint16_t>(v));
  }
  for (const CoopFrameEffect& e : frame.effects) write_effect(w, e);
  return w.take();
}

std::optional<CoopFrame> coop_frame_read(std::span<const std::uint8_t> payload,
                                         const CoopFrameHealth& health) {
  if (payload.empty()) return {};
  CoopByteReader r(payload);
  const std::size_t n = r.u8();
  if (COOP_FRAME_ACTOR_BYTES * n >= payload.size()) return {};
  CoopFrame frame;
  frame.actors.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    CoopFrameActor a;
    a.slot = r.u8();
    a.definition = r.u8();
    a.clip = r.u8();
    a.action = r.u8();
    a.phase = r.u16();
    a.health = r.u16();
    a.cell_x = r.u8();
    a.cell_z = r.u8();
    for (std::int32_t& v : a.position) v = static_cast<std::int32_t>(r.u32());
    for (std::int16_t& v : a.rotation) v = static_cast<std::int16_t>(r.u16());
    if (!r.ok() || a.slot >= QV_ACTOR_POOL_SIZE || a.definition >= COOP_FRAME_DEFINITIONS ||
        a.cell_x > LAST_CELL || a.cell_z > LAST_CELL ||
        static_cast<std::uint32_t>(a.position[0]) > LAST_PLACE ||
        static_cast<std::uint32_t>(a.position[2]) > LAST_PLACE || !coop_frame_action_known(a.action) ||
        a.phase > COOP_FRAME_LAST_PHASE || a.health > health[a.definition])
      return {};
    if (!frame.actors.empty() && a.slot <= frame.actors.back().slot) return {};
    frame.actors.push_back(a);
  }
  if (!read_effects(r, frame.effects)) return {};
  return frame;
}

std::optional<std::vector<CoopFrameEffect>> coop_frame_read_effects(
    std::span<const std::uint8_t> bytes) {
  CoopByteReader r(bytes);
  std::vector<CoopFrameEffect> effects;
  if (!read_effects(r, effects)) return {};
  return effects;
}

bool coop_frame_action_known(std::uint8_t action) {
  switch (action) {
    case QV_ACTOR_ACTION_IDLE:
    case QV_ACTOR_ACTION_WANDER:
    case QV_ACTOR_ACTION_PURSUE:
    case QV_ACTOR_ACTION_RETREAT:
    case QV_ACTOR_ACTION_MELEE_ATTACK:
    case QV_ACTOR_ACTION_HIT_REACTION:
    case QV_ACTOR_ACTION_DYING:
    case QV_ACTOR_ACTION_JUMP_ATTACK:
    case QV_ACTOR_ACTION_SPECIAL_ATTACK:
    case QV_ACTOR_ACTION_DRIFT:
    case QV_ACTOR_ACTION_EFFECT0:
    case QV_ACTOR_ACTION_EFFECT1:
    case QV_ACTOR_ACTION_EFFECT2:
    case QV_ACTOR_ACTION_MULTI_HIT_ATTACK:
    case QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT:
    case QV_ACTOR_ACTION_RETURN_HOME:
    case QV_ACTOR_ACTION_POST_DEATH:
    case QV_ACTOR_ACTION_NONE: return true;
    default: return false;
  }
}

bool coop_frame_effect_kind_known(std::uint8_t kind) {
  if (kind <= QV_EFFECT_KIND_HOMING_PROJECTILE_ALTERNATE) return true;
  switch (kind) {
    case QV_EFFECT_KIND_LIGHTNING_IMPACT:
    case QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST:
    case QV_EFFECT_KIND_GROUND_BRANCH_VISUAL:
    case QV_EFFECT_KIND_MOONLIGHT_PROJECTILE:
    case QV_EFFECT_KIND_LIGHTNING_IMPACT_ALTERNATE:
    case QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST_ALTERNATE:
    case QV_EFFECT_KIND_RADIAL_BLAST_ALTERNATE:
    case QV_EFFECT_KIND_MAP_SWITCH:
    case QV_EFFECT_KIND_FLOOR_DEFORMATION: return true;
    default: return false;
  }
}
}  // namespace qv::ext

namespace qv::ext {
void coop_frame_put_actors(const CoopFrame& frame, std::span<QvActor> actors, CoopCellCount count,
                           void* context) {
  auto next = frame.actors.begin();
  for (std::size_t slot = 0; slot < actors.size(); ++slot) {
    QvActor& a = actors[slot];
    const bool in_frame = next != frame.actors.end() && next->slot == slot;
    if (a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) {
      count(a.cell_x, a.cell_z, -1, context);
      if (!in_frame) a.lifecycle = static_cast<decltype(a.lifecycle)>(0);
    }
    if (!in_frame) continue;
    const CoopFrameActor& f = *next++;
    if (a.slot_state == QV_ACTOR_SLOT_FREE) a.slot_state = QV_ACTOR_SLOT_DYNAMIC;
    a.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
    a.definition_id = f.definition;
    a.action = static_cast<decltype(a.action)>(f.action);
    a.animation_clip = static_cast<decltype(a.animation_clip)>(f.clip);
    a.animation_phase = f.phase;
    a.health = f.health;
    a.cell_x = f.cell_x;
    a.cell_z = f.cell_z;
    a.position = {f.position[0], f.position[1], f.position[2], 0};
    a.rotation = {f.rotation[0], f.rotation[1], f.rotation[2], 0};
    count(a.cell_x, a.cell_z, +1, context);
  }
}
}  // namespace qv::ext
