// src/game/actors/actor_pool.cpp: the pool of the floor's creatures: loading placements and definitions,
// spawning and initialising slots, the current-actor binding, animation steps and the pool pass.
#include "src/game/actors/actor_pool.h"

#include <cstring>
#include <span>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_content.h"
#include "port/platform/host/host.h"
#include "src/game/actors/actor_behaviour.h"
#include "src/game/map/collision.h"
#include "src/game/render/model_asset.h"
#include "src/game/player/player.h"
#include "src/game/map/pool_grid.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Keeps a fixed array of creatures in actor_state and moves them from loaded data to running
// behaviour. Definitions and placements are copied in first and leave creatures dormant;
// initialising a slot then places it, takes its health from its definition and makes it active.
// The pool pass binds one slot at a time as the current actor and swaps the nearest player's
// position into the shared state, so behaviour code reads its target from there. Animation steps
// leave a phase and a step size on the actor, and timed sounds are worked out from those two.
QvActorState actor_state = [] {
  QvActorState s{};
  // A zeroed slot_state would read as QV_ACTOR_SLOT_DYNAMIC, a used slot, so the free value has to
  // be written into each slot.
  for (QvActor& a : s.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
  s.current_index = QV_ACTOR_NO_INDEX;
  return s;
}();

// Starts with the whole pool marked. A mark means that a slot may be used, so marking too many is
// allowed while missing a used one is not.
QvPoolSlotMarks actor_pool_used = [] {
  QvPoolSlotMarks marks{};
  pool_slots_mark_all(marks, QV_ACTOR_POOL_SIZE);
  return marks;
}();

// Columns follow QvActorActionProfile: far distance, far weight, near distance, middle weight,
// near weight. An empty row is all zeros, and the trailing numbers are the row indices.
QvActorActionProfile actor_action_profiles[QV_ACTOR_PROFILE_COUNT] = {
    {},
    {},
    {},
    {},
    {12000, 256, 5500, 768, 32},  // 4
    {9000, 256, 4000, 768, 48},   // 5
    {},
    {9000, 256, 4000, 768, 48},   // 7
    {9000, 256, 4000, 768, 48},   // 8
    {10000, 256, 1000, 768, 32},  // 9
    {6000, 64, 3000, 768, 48},    // 10
    {20000, 64, 5000, 768, 48},   // 11
    {6000, 64, 2000, 768, 48},    // 12
    {9000, 256, 4000, 768, 48},   // 13
    {},
    {},
    {},
    {},
    {},
    {},
    {20000, 256, 6000, 1024, 48},  // 20
    {},
    {9000, 256, 4000, 768, 48},    // 22
    {12000, 256, 5500, 768, 32},   // 23
    {20000, 256, 6000, 1024, 48},  // 24
};

std::uint32_t actor_target_players[QV_ACTOR_POOL_SIZE];

// These sound tables are writable; actor_reset_module_state puts the values given here back.
SoundRef boss_death_phase_sounds[4] = {{27, 1, 88}, {27, 2, 88}, {27, 3, 88}, {88, 88, 88}};
SoundRef boss_death_loop_sound = {70, 0, 65};

namespace {
// The map runs from 0 to 199999 on both axes, which is 100 cells of 2000 units.
constexpr std::int32_t MAP_EXTENT_LAST = 199999;
// Twelve records of 152 bytes, 1824 bytes in all.
constexpr std::uint64_t GAME_FLOOR_DEFINITION_BYTES = 12 * sizeof(QvActorDefinition);
constexpr int FIRST_MOD_FLOOR = 6;
constexpr int LAST_MOD_FLOOR = 21;
constexpr int MOD_RULES_ACTOR_DEFINITIONS = 0;  // the mods' rule table of creature definitions

// The unsigned casts fold the negative test into the upper one: -1 becomes 4294967295, which is
// above the limit.
bool off_map(std::int32_t x, std::int32_t z) {
  return static_cast<std::uint32_t>(x) > MAP_EXTENT_LAST ||
         static_cast<std::uint32_t>(z) > MAP_EXTENT_LAST;
}
}  // namespace

bool actor_definition_has_clip(const QvActorDefinition& definition, int index) {
  return definition.action_animations[index] != QV_ANIMATION_CLIP_NONE;
}

// The pointer must point into actor_state.actors; subtraction from any other address has no
// defined result.
int actor_slot_of(const QvActor* actor) { return static_cast<int>(actor - actor_state.actors); }

void actor_pool_mark_used(int slot) { pool_slots_mark(actor_pool_used, slot, QV_ACTOR_POOL_SIZE); }

void actor_pool_mark_all_used() { pool_slots_mark_all(actor_pool_used, QV_ACTOR_POOL_SIZE); }

// A null argument leaves that half of the stored transform as it was.
void actor_set_player_transform(const VECTOR* position, const SVECTOR* rotation) {
  if (position) actor_state.player_position = *position;
  if (rotation) actor_state.player_rotation = *rotation;
}

// The difference is player minus actor, so the angle points from the creature towards the player.
// Height plays no part.
int qv_game_actor_bearing_to_player(QvActor* actor) {
  return vector_xz_to_angle(actor_state.player_position.vx - actor->position.vx,
                            actor_state.player_position.vz - actor->position.vz);
}

// A cell is 2000 units wide, so x = 45000 gives cell 22. The slot is refiled last, when position
// and cell agree again. Code that writes position directly has to call this afterwards.
void actor_update_cell_from_position(QvActor* actor) {
  actor->cell_x = static_cast<std::uint16_t>(actor->position.vx / 2000);
  actor->cell_z = static_cast<std::uint16_t>(actor->position.vz / 2000);
  actor_pool_grid_refile(actor_slot_of(actor));
}

void actor_set_position(QvActor* actor, const VECTOR& position) {
  actor->position.vx = position.vx;
  actor->position.vy = position.vy;
  actor->position.vz = position.vz;
  actor_update_cell_from_position(actor);
}

void actor_set_rotation(QvActor* actor, std::int16_t vx, std::int16_t vy, std::int16_t vz) {
  actor->rotation.vx = vx;
  actor->rotation.vy = vy;
  actor->rotation.vz = vz;
}

// Leaves the remaining fields and the used marks alone; a mark on a free slot is allowed.
void qv_game_actor_pool_clear() {
  for (QvActor& a : actor_state.actors) {
    a.slot_state = QV_ACTOR_SLOT_FREE;
    a.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
    a.animation_record = nullptr;
  }
}

// Returns the lowest free slot, or null when all 128 are used. The slot is not claimed here: until
// the caller changes slot_state, another search returns the same one.
QvActor* actor_pool_find_free() {
  for (QvActor& a : actor_state.actors) {
    if (a.slot_state == QV_ACTOR_SLOT_FREE) return &a;
  }
  return nullptr;
}

// Does nothing when the position is off the map or the pool is full, and the caller is not told.
// The yaw in the rotation argument is not used, because initialising picks a random one for a
// dynamic slot.
void actor_pool_spawn(std::uint8_t definition_id, const VECTOR& position, const SVECTOR& rotation) {
  if (off_map(position.vx, position.vz)) return;
  QvActor* a = actor_pool_find_free();
  if (!a) return;
  a->definition_id = definition_id;
  a->slot_state = QV_ACTOR_SLOT_DYNAMIC;
  actor_pool_mark_used(actor_slot_of(a));
  // Tile 255 stands for no home: 255 * 2000 = 510000 stays off the map whatever the 16-bit local
  // offset is, so place_at_home would keep the creature where it stands.
  a->tile_z = 255;
  a->tile_x = 255;
  a->culling_mode = QV_ACTOR_CULL_VISIBILITY_GRID;
  // Has to come before actor_initialize, which counts the creature into the cell set here.
  actor_set_position(a, position);
  a->rotation.vx = rotation.vx;
  a->rotation.vz = rotation.vz;
  actor_initialize(a);
  // Has to follow actor_initialize, which sets the action to none.
  actor_set_action(a, QV_ACTOR_ACTION_PURSUE);
}

// Expects slot_state, definition_id and the cell to be set. It does not move the creature.
void qv_game_actor_initialize(QvActor* actor) {
  actor->lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  actor->animation_clip = QV_ANIMATION_CLIP_FIRST;
  actor->vertical_state = QV_ACTOR_VERTICAL_NONE;
  actor->animation_phase = 0;
  actor->vertical_velocity = 0;
  actor->action = QV_ACTOR_ACTION_NONE;
  actor->action_progress = 255;
  actor->collision_state = QV_ACTOR_COLLISION_CLEAR;
  // The mask keeps the index inside the 32 entries; an id of 33 would read entry 1.
  actor->health = actor_state.definitions.entries[actor->definition_id & 31].initial_health;
  // Placed creatures face their stored quadrant, with 4096 units to a full turn: quadrant 3 gives
  // 3072, or 270 degrees. The others get a random yaw.
  if (actor->slot_state >= QV_ACTOR_SLOT_PERSISTENT &&
      actor->slot_state <= QV_ACTOR_SLOT_HOMEBOUND) {
    actor->rotation.vy = static_cast<std::int16_t>(actor->heading_quadrant * 1024);
  } else {
    actor->rotation.vy = static_cast<std::int16_t>(qv::random_next() >> 3);
  }
  // Adds one to the cell's occupancy on every call, so initialising an actor twice counts it twice
  // unless the first count was taken back.
  collision_adjust_cell_occupancy(actor->cell_x, actor->cell_z, 1);
}

namespace {
// Home is the tile's corner plus the local offset: tile 12 with offset 500 gives 24500. If that is
// off the map, x and z stay as they were. The floor height is looked up from x and z, so they are
// settled first.
void place_at_home(QvActor* a) {
  const std::int32_t x = a->tile_x * 2000 + a->local_x;
  const std::int32_t z = a->tile_z * 2000 + a->local_z;
  if (!off_map(x, z)) {
    a->position.vx = x;
    a->position.vz = z;
  }
  a->position.vy = map_floor_height_at_position(&a->position);
  actor_update_cell_from_position(a);
  actor_set_rotation(a, 0, 0, 0);
}
}  // namespace

// An actor must be bound, as the pointer is used without a null test.
void qv_game_actor_initialize_current() {
  QvActor* a = actor_state.current_actor;
  place_at_home(a);
  actor_initialize(a);
}

void qv_game_actor_initialize_slot(std::uint16_t slot) {
  if (slot >= QV_ACTOR_POOL_SIZE) return;
  QvActor* a = &actor_state.actors[slot];
  a->lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  place_at_home(a);
  actor_initialize(a);
}

void qv_game_actor_set_action(QvActor* actor, std::uint8_t action) {
  actor->action = static_cast<QvActorAction>(action);
  // Restarts progress even when the same action is set again.
  actor->action_progress = 0;
}

// Matches on the full id, although the definition is looked up with the masked one. An active
// creature with a dying clip plays its death; one that is inactive or has no such clip is disabled
// at once. Neither path frees the slot.
void qv_game_actor_pool_begin_death_by_definition(std::uint16_t definition_id) {
  for (QvActor& a : actor_state.actors) {
    if (a.slot_state == QV_ACTOR_SLOT_FREE || a.definition_id != definition_id) continue;
    const QvActorDefinition& d = actor_state.definitions.entries[a.definition_id & 31];
    if (a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE &&
        actor_definition_has_clip(d, QV_ACTOR_ANIM_DYING)) {
      actor_set_action(&a, QV_ACTOR_ACTION_DYING);
    } else {
      a.lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
    }
  }
}

// Changes all four current fields together so that they describe the same creature. With null the
// definition id becomes 0, which is also a real id, so test the pointer or the index to see
// whether an actor is bound.
void qv_game_actor_bind_current(QvActor* actor) {
  actor_state.current_actor = actor;
  if (actor) {
    actor_state.current_definition = &actor_state.definitions.entries[actor->definition_id & 31];
    actor_state.current_index = static_cast<std::uint16_t>(actor_slot_of(actor));
    actor_state.current_definition_id = actor->definition_id;
  } else {
    actor_state.current_definition = nullptr;
    actor_state.current_index = QV_ACTOR_NO_INDEX;
    actor_state.current_definition_id = 0;
  }
}

// For looping clips: 4000 + 200 becomes 104, and 100 - 200 becomes 3996. The stored step is the
// size without its sign.
void qv_game_actor_advance_animation_wrapped(QvActor* actor, std::int16_t step) {
  actor->animation_step = static_cast<std::int16_t>(step < 0 ? -step : step);
  actor->animation_phase = static_cast<std::uint16_t>((actor->animation_phase + step) & 4095);
}

// For clips that stop at their ends: 4000 + 200 stays at 4095 and 100 - 200 at 0. The sum is cut
// to 16 signed bits first, so one above 32767 turns negative and gives 0. The stored step is the
// requested size, not the distance moved.
void qv_game_actor_advance_animation_clamped(QvActor* actor, std::int16_t step) {
  actor->animation_step = static_cast<std::int16_t>(step < 0 ? -step : step);
  const auto sum =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(actor->animation_phase + step));
  actor->animation_phase = sum <= 0 ? 0 : sum > 4095 ? 4095 : static_cast<std::uint16_t>(sum);
}

// Covers the phases from the old one up to but not including the new one. After a step of 100 to
// phase 1200, 1100 to 1199 count and 1200 waits for the next step. Ask once per advance, or the
// same phase is reported again.
bool qv_game_actor_animation_crossed_phase(QvActor* actor, std::uint16_t phase) {
  return phase < actor->animation_phase && actor->animation_phase - actor->animation_step <= phase;
}

void actor_play_sound_at_phase(const SoundRef* sound, std::uint16_t phase) {
  QvActor* a = actor_state.current_actor;
  if (!a || !actor_animation_crossed_phase(a, phase)) return;
  // The id alone is not enough, since definitions are loaded anew for a floor; the floor must
  // match too.
  if (actor_state.current_definition_id == QV_BOSS_DEFINITION &&
      player_state.progress_state.current_floor == QV_BOSS_FLOOR) {
    audio_play_spatial_range(*sound, a->position, 127, 20000, 60000);
  } else {
    audio_play_spatial_default_range(*sound, a->position, 127);
  }
}

// Id 0 is this player. With no actor bound the index is outside the pool, and the answer is true.
bool qv_game_actor_targets_this_player() {
  if (actor_state.current_index >= QV_ACTOR_POOL_SIZE) return true;
  return actor_target_players[actor_state.current_index] == 0;
}

// Falls back to this player's camera when the id is not among the others on the floor.
VECTOR qv_game_actor_player_eyes(std::uint32_t player_id) {
  QvOtherPlayer others[8];
  const int count = player_others_on_floor(others, 8);
  for (int i = 0; i < count; ++i) {
    if (others[i].id == player_id) return others[i].camera_position;
  }
  return player_state.camera_position;
}

void qv_game_actor_pool_update() {
  // The loop overwrites the shared player position for each used slot, so it is kept here and put
  // back at the end.
  const VECTOR saved = actor_state.player_position;
  ActorPlayerPosition candidates[1 + 8];
  int count = 0;
  candidates[count++] = {0, actor_state.player_position};
  QvOtherPlayer others[8];
  const int other_count = player_others_on_floor(others, 8);
  for (int i = 0; i < other_count; ++i) {
    VECTOR p{};
    p.vx = others[i].camera_position.vx;
    p.vz = others[i].camera_position.vz;
    p.vy = others[i].foot_height - 1500;
    if (off_map(p.vx, p.vz)) continue;
    candidates[count++] = {static_cast<std::uint32_t>(others[i].id), p};
  }
  // When this player is down and someone else is on the floor, candidate 0 is left out; when
  // alone, it remains the target.
  int first = 0;
  if (qv::coop_player_down() && count >= 2) first = 1;
  // The pass's collision queries look only at the slots filed near them; a creature that moves
  // itself is filed again after its update (its own queries skip it).
  struct GridsOpen {
    GridsOpen() { pool_grids_open(); }
    ~GridsOpen() { pool_grids_close(); }
  } grids;
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
    QvActor* a = &actor_state.actors[slot];
    actor_bind_current(a);
    if (a->slot_state == QV_ACTOR_SLOT_FREE) continue;
    int best = first;
    std::int64_t best_distance = INT64_MAX;
    for (int c = first; c < count; ++c) {
      // 64 bits are needed: a gap of 199999 squared is about 40 thousand million, too large for 32
      // bits.
      const std::int64_t dx = candidates[c].position.vx - a->position.vx;
      const std::int64_t dz = candidates[c].position.vz - a->position.vz;
      const std::int64_t d = dx * dx + dz * dz;
      // The strict comparison gives a tie to the earlier candidate, so this player wins over the
      // others.
      if (d < best_distance) {
        best_distance = d;
        best = c;
      }
    }
    actor_target_players[slot] = candidates[best].id;
    actor_state.player_position = candidates[best].position;
    actor_update_awareness();
    // Lifecycle is read after the awareness update, so a change made there takes effect in this
    // pass.
    if (a->lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) actor_update_current_action();
    actor_pool_grid_refile(slot);
  }
  actor_bind_current(nullptr);
  actor_state.player_position = saved;
}

void actor_pool_load_placements(const std::uint8_t* data, std::uint64_t size) {
  QvActorPlacementData placements[QV_ACTOR_POOL_SIZE];
  std::size_t count = 0;
  try {
    // The limits match the map's 100 tiles a side, the definition table and the 2000-unit tile.
    // The span caps the result at the pool size.
    count = qv_actor_placements_decode(Bytes{data, size},
                                       QvPlacementLimits{100, QV_ACTOR_DEFINITION_COUNT, 2000},
                                       std::span<QvActorPlacementData>(placements));
  } catch (const qv::codec::Error& error) {
    error.report();
    qv::host_fail("Invalid actor placements.");
  }
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    QvActor& a = actor_state.actors[i];
    if (static_cast<std::size_t>(i) >= count) {
      a.slot_state = QV_ACTOR_SLOT_FREE;
      a.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
      continue;
    }
    const QvActorPlacementData& p = placements[i];
    a.slot_state = static_cast<QvActorSlotState>(p.slot_state);
    actor_pool_mark_used(i);
    a.definition_id = p.definition_id;
    a.culling_mode = static_cast<QvActorCullingMode>(p.culling_mode);
    a.heading_quadrant = static_cast<QvActorHeadingQuadrant>(p.heading_quadrant);
    a.tile_z = p.tile_z;
    a.tile_x = p.tile_x;
    a.spawn_chance = p.spawn_chance;
    a.death_drop_object_id = static_cast<QvObjectId>(p.death_drop_object_id);
    a.local_z = p.local_z;
    a.local_x = p.local_x;
    // Creatures are loaded dormant and without health or cell occupancy; actor_initialize supplies
    // those.
    a.lifecycle = QV_ACTOR_LIFECYCLE_DORMANT;
    a.position.vx = p.local_x + p.tile_x * 2000;
    a.position.vz = p.local_z + p.tile_z * 2000;
    a.position.vy = map_floor_height_at_position(&a.position);
    a.cell_x = p.tile_x;
    a.cell_z = p.tile_z;
  }
}

void actor_definitions_load(const std::uint8_t* data, std::uint64_t size) {
  const int floor = player_state.progress_state.current_floor;
  std::uint64_t count = GAME_FLOOR_DEFINITION_BYTES;
  // On these floors the data may hold any number of whole records up to 32: 1000 bytes give 6
  // records, or 912 bytes. Other floors need exactly twelve and ignore what follows. The current
  // floor must be set before loading.
  if (floor >= FIRST_MOD_FLOOR && floor <= LAST_MOD_FLOOR) {
    std::uint64_t records = size / sizeof(QvActorDefinition);
    if (records > QV_ACTOR_DEFINITION_COUNT) records = QV_ACTOR_DEFINITION_COUNT;
    count = records * sizeof(QvActorDefinition);
  }
  if (size < count) qv::host_fail("Truncated actor definitions.");
  // Clears entries beyond the loaded ones, so none remain from the floor before.
  std::memset(&actor_state.definitions, 0, sizeof actor_state.definitions);
  if (count) std::memcpy(&actor_state.definitions, data, count);
  // The copy has just overwritten the table, so the mods' changes are applied to it again.
  qv::mods_rules_reapply(MOD_RULES_ACTOR_DEFINITIONS);
}

// Restores the pool but leaves the profile and boss sound tables alone; actor_reset_module_state
// covers those as well.
void actor_pool_reset_module_state() {
  pool_grid_reset_module_state();
  qv::restore_initial_value(actor_state);
  actor_pool_mark_all_used();
}

void actor_reset_module_state() {
  actor_pool_reset_module_state();
  qv::restore_initial_value(actor_action_profiles);
  qv::restore_initial_value(boss_death_phase_sounds);
  qv::restore_initial_value(boss_death_loop_sound);
}
