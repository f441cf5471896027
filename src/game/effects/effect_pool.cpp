// src/game/effects/effect_pool.cpp: the pool of 48 effect records beside the magic table, taking a free
// record and the pool pass.
#include "src/game/effects/effect_pool.h"

#include "src/game/effects/effect_update.h"
#include "src/game/session/game.h"
#include "src/lib/restore_initial_value.h"

// Holds the effect records and steps the running ones. The type byte alone says whether a record
// is free. A spawner takes a record through effect_pool_find_free, which also notes the spawn
// source under the same index. The pass loads that source back and sets the current record and
// magic before each dispatch, so an update finds its data in effect_state.
QvEffectState effect_state;
QvEffectSource effect_sources[QV_EFFECT_CAPACITY];
std::uint32_t effect_target_players[QV_EFFECT_CAPACITY];
QvEffectRecord effect_shown_records[QV_EFFECT_CAPACITY];
QvEffectRecord effect_player_shown_records[QV_EFFECT_OTHER_PLAYERS][QV_EFFECT_CAPACITY];

namespace {
// The shown records are free at load; the first reset records that.
bool shown_records_marked_free = [] {
  // Static storage starts at zero, and type 0 counts as running, so the free mark has to be
  // written.
  for (QvEffectRecord& r : effect_shown_records) r.type = QV_EFFECT_SLOT_FREE;
  for (auto& player : effect_player_shown_records)
    for (QvEffectRecord& r : player) r.type = QV_EFFECT_SLOT_FREE;
  return true;
}();
}  // namespace

int effect_pool_index_of(const QvEffectRecord* record) {
  const QvEffectRecord* first = effect_state.records;
  if (record < first || record >= first + QV_EFFECT_CAPACITY) return -1;
  return static_cast<int>(record - first);
}

// Does not mark the records in effect_state free; qv_game_effect_pool_reset does that.
// effect_sources is left alone as well.
void effect_pool_reset_module_state() {
  (void)shown_records_marked_free;
  qv::restore_initial_value(effect_state);
  qv::restore_initial_value(effect_shown_records);
  qv::restore_initial_value(effect_player_shown_records);
}

void qv_game_effect_pool_reset() {
  for (QvEffectRecord& r : effect_state.records) r.type = QV_EFFECT_SLOT_FREE;
}

// The record is not yet taken: until the caller writes its type, another search returns the same
// one.
QvEffectRecord* qv_game_effect_pool_find_free() {
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    QvEffectRecord& r = effect_state.records[i];
    if (r.type != QV_EFFECT_SLOT_FREE) continue;
    effect_sources[i] = effect_spawn_source;
    return &r;
  }
  return nullptr;
}

void qv_game_effect_pool_set_current(QvEffectRecord* record) {
  effect_state.current_record = record;
  effect_state.current_magic = record != nullptr && record->kind < QV_MAGIC_RECORD_COUNT
                                   ? &effect_state.magic.entries[record->kind]
                                   : nullptr;
}

void qv_game_effect_pool_update() {
  // An effect spawned during the pass at a higher index takes its first step in this pass; at a
  // lower index it waits for the next.
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i) {
    QvEffectRecord& r = effect_state.records[i];
    if (r.type == QV_EFFECT_SLOT_FREE) continue;
    // Effects spawned by this one inherit its source, since effect_pool_find_free copies
    // effect_spawn_source.
    effect_spawn_source = effect_sources[i];
    effect_pool_set_current(&r);
    effect_update_dispatch();
  }
  // Otherwise spawns after the pass would carry the source of the last record stepped.
  effect_spawn_source = QvEffectSource::Other;
}

QvEffectRecord* qv_game_effect_pool_spawn_floor_deformation(std::int16_t first_segment,
                                                 std::int16_t segment_count,
                                                 std::int16_t progress_per_update,
                                                 std::int16_t cell_stagger,
                                                 std::uint16_t sweep_updates, int hold_countdown) {
  QvEffectRecord* r = effect_pool_find_free();
  if (r == nullptr) return nullptr;
  QvFloorDeformation& d = r->floor_deformation;
  d.first_segment = first_segment;
  d.segment_count = segment_count;
  d.progress_per_update = progress_per_update;
  d.cell_stagger = cell_stagger;
  d.progress = 0;
  d.updates_remaining = sweep_updates;
  d.sweep_updates = sweep_updates;
  d.hold_countdown = hold_countdown;
  // This takes the slot. The two low bits of 240 are clear, so the collision test finds no targets
  // for it.
  r->type = QV_EFFECT_FLOOR_DEFORM_TYPE;
  r->kind = QV_EFFECT_KIND_FLOOR_DEFORMATION;
  r->base_render_id = r->render_id = QvEffectRenderId{255};
  r->phase = 0;
  return r;
}
