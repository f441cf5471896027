// port/ext/coop/floors/floor_show.cpp: a watched runner's floor frames and the remote players' effects
// written into the local game world with the sounds the game would have played, and what the
// co-op session calls with each received floor packet, counting every refused one.
#include "port/ext/coop/floors/floor_show.h"

#include <cstring>

#include "port/ext/coop/floors/floor_capture.h"
#include "port/ext/coop/floors/floor_writes.h"
#include "port/ext/coop/wire/refusals.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Marks a free effect record when found in its type, and an effect left out of what is sent when
// found in its render id.
constexpr std::uint8_t FREE = 255;
constexpr short VOLUME = 127;
constexpr int BOSS_DEFINITION = 7, BOSS_FLOOR = 5;
constexpr int NEAR_RANGE = 20000, FAR_RANGE = 60000;
// The action-animation slots whose key phase plays a sound, and which of the three sounds.
constexpr int CUE_SLOTS[6] = {2, 5, 6, 11, 3, 4};
// Read in step with CUE_SLOTS: slots 2, 5, 6 and 11 play sound 0, slot 3 sound 1 and slot 4 sound
// 2.
constexpr int CUE_SOUNDS[6] = {0, 0, 0, 0, 1, 2};
// Set by coop_floor_show_frame and cleared when coop_floor_frame_shown_take reads it.
bool s_frame_shown = false;

using Records = QvEffectRecord[QV_EFFECT_CAPACITY];

void free_all(Records& records) {
  // Clearing leaves the type at 0, which read_into uses for a record in use, so the free mark must
  // be set after it.
  for (QvEffectRecord& r : records) r = {}, r.type = QV_EFFECT_SLOT_FREE;
}

// Reads effect entries into records freed first; entries this game cannot draw are skipped.
bool read_into(std::span<const std::uint8_t> bytes, Records& records) {
  // The entries are parsed before the records are freed, so on false the records are untouched; a
  // caller's fresh array is then still unset and must not be used.
  auto effects = coop_frame_read_effects(bytes);
  if (!effects) return false;
  free_all(records);
  for (const CoopFrameEffect& e : *effects) {
    // A skipped entry leaves its slot free, but the rest are still shown.
    if (!coop_floor_effect_drawable(e.render_id, e.clip)) continue;
    QvEffectRecord& r = records[e.slot];
    r.type = static_cast<QvEffectType>(0);
    r.kind = static_cast<decltype(r.kind)>(e.kind);
    r.base_render_id = r.render_id = QvEffectRenderId{e.render_id};
    r.animation_clip = static_cast<decltype(r.animation_clip)>(e.clip);
    r.animation_phase = e.phase;
    r.position = {e.position[0], e.position[1], e.position[2], 0};
    r.rotation = {e.rotation[0], e.rotation[1], e.rotation[2], 0};
    r.scale_x = e.scale[0], r.scale_y = e.scale[1], r.scale_z = e.scale[2];
  }
  return true;
}

void effect_sound(const QvEffectRecord& r, int which) {
  // A kind past the magic table has no entry to take a sound from, so it stays silent.
  if (r.kind >= QV_MAGIC_RECORD_COUNT) return;
  audio_play_spatial_default_range(effect_state.magic.entries[r.kind].sounds[which], r.position, VOLUME);
}

// Compares the records slot by slot: one that becomes free plays sound 1 where it last was, and
// one newly in use plays sound 0 where it now is.
void effect_sounds(const Records& old, const Records& now) {
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    const bool was = old[i].type != FREE, is = now[i].type != FREE;
    // A slot can be reused between two frames without being seen free. Going from kind 2 to kind
    // 4, it plays the end sound of 2 and then the start sound of 4.
    const bool other_kind = was && is && old[i].kind != now[i].kind;
    if ((was && !is) || other_kind) effect_sound(old[i], 1);
    if ((is && !was) || other_kind) effect_sound(now[i], 0);
  }
}

CoopFrameEffect effect_entry(int slot, const QvEffectRecord& r) {
  return {static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(r.kind), r.render_id.value,
          static_cast<std::uint8_t>(r.animation_clip), r.animation_phase,
          {r.position.vx, r.position.vy, r.position.vz}, {r.rotation.vx, r.rotation.vy, r.rotation.vz},
          {r.scale_x, r.scale_y, r.scale_z}};
}

// Handed to coop_frame_put_actors as its callback for cell counts; the last argument is its unused
// context.
void count_cell(int x, int z, int delta, void*) {
  collision_adjust_cell_occupancy(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(z), delta);
}

// Plays the sound of a key phase that a creature passed between two frames. It needs the same
// active creature in the same clip with its phase moving forward; a new clip or one that starts
// over plays nothing on that frame.
void actor_cue(const QvActor& before, const QvActor& a) {
  if (before.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE || before.definition_id != a.definition_id ||
      before.animation_clip != a.animation_clip || before.animation_phase >= a.animation_phase)
    return;
  const QvActorDefinition& d = actor_state.definitions.entries[a.definition_id];
  for (int i = 0; i < 6; ++i) {
    const int slot = CUE_SLOTS[i];
    const std::uint16_t key = d.action_animation_phases[slot];
    // The key counts from the old phase up to, but not including, the new one. From phase 10 to
    // 14, keys 10 to 13 play; key 14 waits for the next step forward, so steps that follow on do
    // not play a key twice.
    if (d.action_animations[slot] != a.animation_clip || key < before.animation_phase ||
        key >= a.animation_phase)
      continue;
    const SoundRef sound = d.sounds[CUE_SOUNDS[i]];
    // On its own floor this creature is heard with the two ranges set above instead of the default
    // one.
    if (a.definition_id == BOSS_DEFINITION && player_state.progress_state.current_floor == BOSS_FLOOR)
      audio_play_spatial_range(sound, a.position, VOLUME, NEAR_RANGE, FAR_RANGE);
    else
      audio_play_spatial_default_range(sound, a.position, VOLUME);
    // The first slot that matches wins, so a creature plays at most one cue a frame.
    return;
  }
}
}  // namespace

std::vector<std::uint8_t> coop_floor_frame() {
  CoopFrame frame;
  frame.actors.reserve(QV_ACTOR_POOL_SIZE);
  frame.effects.reserve(QV_EFFECT_CAPACITY);
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    const QvActor& a = actor_state.actors[i];
    if (a.slot_state == QV_ACTOR_SLOT_FREE || a.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE) continue;
    // The pool index travels with the creature, so the watcher writes it into the same slot and
    // can compare it with the frame before.
    frame.actors.push_back({static_cast<std::uint8_t>(i), a.definition_id, a.animation_clip, a.action,
                            a.animation_phase, a.health, static_cast<std::uint8_t>(a.cell_x),
                            static_cast<std::uint8_t>(a.cell_z),
                            {a.position.vx, a.position.vy, a.position.vz},
                            {a.rotation.vx, a.rotation.vy, a.rotation.vz}});
  }
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    const QvEffectRecord& r = effect_state.records[i];
    // Effects cast by the local player are left out here; coop_floor_player_effects sends those.
    if (r.type == FREE || effect_sources[i] != QvEffectSource::Actor || r.render_id.value == FREE) continue;
    frame.effects.push_back(effect_entry(i, r));
  }
  return coop_frame_payload(frame);
}

bool coop_floor_show_frame(std::span<const std::uint8_t> payload) {
  CoopFrameHealth health;
  // The frame is read against this game's own starting health for each definition.
  for (int i = 0; i < COOP_FRAME_DEFINITIONS; ++i)
    health[i] = actor_state.definitions.entries[i].initial_health;
  const std::optional<CoopFrame> frame = coop_frame_read(payload, health);
  if (!frame) return false;
  Records shown;
  // The effects follow one count byte and the fixed-size creature entries: with 3 creatures they
  // start at 1 + 3 * COOP_FRAME_ACTOR_BYTES.
  std::size_t effects_at = 1 + COOP_FRAME_ACTOR_BYTES * frame->actors.size();
  // The effects are read into a local array before any creature is written, so a frame with bad
  // effects leaves the world alone.
  if (!read_into(payload.subspan(effects_at), shown)) return false;

  QvActor before[QV_ACTOR_POOL_SIZE];
  // actor_cue needs the old clips and phases, which the next call overwrites.
  std::memcpy(before, actor_state.actors, sizeof before);
  coop_frame_put_actors(*frame, actor_state.actors, count_cell, nullptr);
  for (const CoopFrameActor& f : frame->actors) {
    actor_pool_mark_used(f.slot);  // a free slot in the frame is made used
    QvActor& a = actor_state.actors[f.slot];
    // The clip is fitted before the cue is looked for, so the cue compares the clip as stored, as
    // the previous frame's was.
    a.animation_clip = static_cast<decltype(a.animation_clip)>(coop_floor_fit_clip(
        actor_state.definitions.entries[a.definition_id].model_and_texture & 15, a.animation_clip));
    actor_cue(before[f.slot], a);
  }
  // The sounds need the old records, so they come before the copy.
  effect_sounds(effect_shown_records, shown);
  std::memcpy(effect_shown_records, shown, sizeof shown);
  s_frame_shown = true;
  return true;
}

// Frees the records directly, without the end sounds a frame would play.
void coop_floor_hide_effects() { free_all(effect_shown_records); }

std::vector<std::uint8_t> coop_floor_player_effects(std::size_t max_bytes) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    const QvEffectRecord& r = effect_state.records[i];
    if (r.type == FREE || effect_sources[i] != QvEffectSource::Player || r.render_id.value == FREE) continue;
    CoopFrame one;
    one.effects.push_back(effect_entry(i, r));
    const std::vector<std::uint8_t> entry = coop_frame_payload(one);  // a count byte, then the entry
    // The count byte is not sent, hence the 1 taken off. Stopping here keeps the tail to whole
    // entries, with the lowest slots first.
    if (out.size() + entry.size() - 1 > max_bytes) break;
    out.insert(out.end(), entry.begin() + 1, entry.end());
  }
  return out;
}

bool coop_floor_show_player_effects(int remote, std::span<const std::uint8_t> bytes) {
  if (remote < 0 || remote >= QV_EFFECT_OTHER_PLAYERS) return false;
  Records& records = effect_player_shown_records[remote];
  Records shown;
  if (!read_into(bytes, shown)) {
    // The old effects go silently, as effect_sounds is not reached.
    free_all(records);
    return false;
  }
  effect_sounds(records, shown);
  std::memcpy(records, shown, sizeof shown);
  return true;
}

void coop_floor_hide_player_effects(int remote) {
  if (remote >= 0 && remote < QV_EFFECT_OTHER_PLAYERS) free_all(effect_player_shown_records[remote]);
}

bool coop_floor_frame_shown_take() {
  const bool shown = s_frame_shown;
  s_frame_shown = false;
  return shown;
}

bool coop_floor_frame_in(std::uint64_t peer, std::span<const std::uint8_t> bytes,
                         std::int32_t floor, CoopFramePlayback& playback) {
  const std::optional<CoopFramePart> part = coop_frame_decode(bytes);
  if (!part) {
    coop_refused(CoopRefusal::Frame, peer);
    return false;
  }
  // A part of another floor is dropped but still gives true: it is well formed, so it is not
  // counted as a refusal.
  if (part->floor == floor) playback.receive(*part);
  return true;
}

bool coop_floor_frame_step(std::uint64_t peer, CoopFramePlayback& playback) {
  const auto due = playback.step();
  // Having no frame due is a success. The payload's creatures and effects are checked only as it
  // is shown, so a refusal can be counted here after its parts were accepted.
  if (!due || coop_floor_show_frame(*due)) return true;
  coop_refused(CoopRefusal::Frame, peer);
  return false;
}

bool coop_floor_writes_in(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  if (coop_floor_apply_writes(bytes)) return true;
  coop_refused(CoopRefusal::FloorWrites, peer);
  return false;
}

bool coop_floor_capture_in(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  if (coop_floor_restore(bytes)) return true;
  coop_refused(CoopRefusal::FloorState, peer);
  return false;
}
}  // namespace qv::ext
