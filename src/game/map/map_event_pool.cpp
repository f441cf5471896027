// src/game/map/map_event_pool.cpp: the floor's talking characters: their records, loading, the
// per-update pass (wandering, looping animations, page delays, the ambient-script timer), dialogue
// stages and the geometric queries.
#include "src/game/map/map_event_pool.h"

#include <span>

#include "port/ext/coop/coop.h"
#include "port/platform/host/host.h"
#include "port/platform/input/input_context.h"
#include "port/platform/input/pad_word.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_script.h"
#include "src/game/render/model_asset.h"
#include "src/game/player/player.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Keeps eight character records and brings them forward once per update: wandering or looping,
// then counting down to the next dialogue page. The records share one state block with the
// current-character pointer and two countdowns, one pacing page delays and one the ambient floor
// scripts. Loading must come first, because it sets each position and counts the character in its
// collision cell, a count that wandering later moves from cell to cell. The update pass skips the
// character in conversation, and the overlap and cone searches look at active records alone.
QvMapRuntimeState map_runtime_state;
QvMapEvent* map_event_in_conversation = nullptr;
// Starts with every slot marked, since a needless mark is allowed while an active character
// without one fails the debug check.
QvPoolSlotMarks map_events_maybe_active = [] {
  QvPoolSlotMarks marks{};
  pool_slots_mark_all(marks, QV_MAP_EVENT_COUNT);
  return marks;
}();

void map_events_mark_active(int slot) { pool_slots_mark(map_events_maybe_active, slot, QV_MAP_EVENT_COUNT); }

void map_events_mark_all_active() { pool_slots_mark_all(map_events_maybe_active, QV_MAP_EVENT_COUNT); }

namespace {
constexpr int CELL_UNITS = 2000;
constexpr int WANDER_STEP = 20;
constexpr int WANDER_TURN_STEP = 70;
constexpr int WANDER_PHASE_STEP = 110;
constexpr int LOOP_PHASE_STEP = 200;
constexpr int AMBIENT_SCRIPT_PERIOD = 10;
constexpr int DIALOGUE_GATE_PERIOD = 3;
constexpr std::uint32_t WANDER_COLLISION_FLAGS = 0x8040;  // cells with flag bit 7 block; events don't
constexpr int FLOOR5_LOOP_SOUND = 10;

// Works on the cell stored in the record, so a caller that moves the character must lower the
// count before changing cell_x or cell_z and raise it afterwards.
void adjust_occupancy(const QvMapEvent& event, int delta) {
  collision_adjust_cell_occupancy(event.cell_x, event.cell_z, delta);
}

void wander_step(QvMapEvent& event) {
  // Balanced by the raise at the end, which runs whether or not the step was blocked.
  adjust_occupancy(event, -1);
  // The step below follows the yaw as turned so far, not the target, so a turning character walks
  // a curve.
  event.rotation.vy = angle_approach(event.rotation.vy, event.rotation_target, WANDER_TURN_STEP);
  QvVecXZs step;
  angle_to_forward_xz(event.rotation.vy, step);
  vector2s_scale_shift11(WANDER_STEP, step);
  const std::int32_t x = qv::wrap_add(event.reference_position.vx, step.x);
  const std::int32_t z = qv::wrap_add(event.reference_position.vz, step.z);
  const QvCollisionResult hit =
      collision_query_world(x, QV_COLLISION_NO_HEIGHT, z, event.radius, 0, WANDER_COLLISION_FLAGS);
  if (hit.kind != QvCollisionKind::None) {
    // Kept: a wanderer that bumps while still turning keeps the heading it already chose.
    if (event.collision_turn_pending == QV_MAP_EVENT_COLLISION_TURN_NONE ||
        event.rotation.vy == event.rotation_target) {
      // A full circle is 4096 units; a 15-bit random number shifted right by 3 covers it, 32767
      // giving 4095.
      event.rotation_target = static_cast<std::int16_t>(qv::random_next() >> 3);
      // While this is set, further bumps choose no new heading until the turn is finished; a free
      // step clears it.
      event.collision_turn_pending = QV_MAP_EVENT_COLLISION_TURN_PENDING;
    }
  } else {
    event.reference_position.vx = x;
    event.reference_position.vz = z;
    // The cell follows from the new position: x 24500 lies in cell 12.
    event.cell_x = static_cast<std::uint16_t>(x / CELL_UNITS);
    event.cell_z = static_cast<std::uint16_t>(z / CELL_UNITS);
    event.collision_turn_pending = QV_MAP_EVENT_COLLISION_TURN_NONE;
    // The heading is tested first, so no random number is drawn while turning. With 15-bit numbers
    // the chance is 1584 in 32768, about one update in 21.
    if (event.rotation.vy == event.rotation_target && qv::random_next() <= 1583)
      event.rotation_target = static_cast<std::int16_t>(qv::random_next() >> 3);
  }
  event.animation_phase = static_cast<std::uint16_t>((event.animation_phase + WANDER_PHASE_STEP) & 4095);
  adjust_occupancy(event, +1);
}

// The looping animation of the current event; slot 0 on floor 5 sounds each time it wraps.
void loop_step(QvMapEvent& event) {
  event.animation_phase = static_cast<std::uint16_t>((event.animation_phase + LOOP_PHASE_STEP) & 4095);
  // A phase below the step means this update wrapped: 4000 + 200 becomes 104. The first step from
  // 0 gives exactly 200, so starting the loop is silent.
  if (&event == &map_runtime_state.events[0] && player_state.progress_state.current_floor == 5 &&
      event.animation_phase < LOOP_PHASE_STEP) {
    audio_play_spatial_range(gameplay_sound_refs[FLOOR5_LOOP_SOUND], event.reference_position, 127, 18000,
                             50000);
  }
}

void run_ambient_script() {
  switch (player_state.progress_state.current_floor) {
    case 1: map_ambient_script_floor1(); break;
    case 2: map_ambient_script_floor2(); break;
    case 3: map_ambient_script_floor3(); break;
    case 4: map_ambient_script_floor4(); break;
    case 5: map_ambient_script_floor5(); break;
    default: break;
  }
}
}  // namespace

// The height grid must already hold the floor, as y is read from it. Fewer than eight placements
// is valid: with three, slots 3 to 7 become free and their other fields keep their old values.
void map_event_pool_load(const std::uint8_t* data, std::uint64_t size) {
  QvEventPlacementData placements[QV_MAP_EVENT_COUNT];
  std::size_t count = 0;
  try {
    count = qv_event_placements_decode(Bytes{data, size},
                                       QvPlacementLimits{QV_MAP_GRID_SIZE, QV_MAP_EVENT_MODEL_LIMIT, CELL_UNITS},
                                       std::span<QvEventPlacementData>(placements));
  } catch (const qv::codec::Error& error) {
    error.report();
    qv::host_fail("Invalid map event placements.");
  }
  for (int i = 0; i < QV_MAP_EVENT_COUNT; ++i) {
    QvMapEvent& e = map_runtime_state.events[i];
    if (static_cast<std::size_t>(i) >= count) {
      e.state = QV_MAP_EVENT_FREE;
      continue;
    }
    const std::uint8_t* p = placements[i].bytes;
    // Builds the value from low byte then high byte, whatever the host's byte order; 0x30, 0xF8
    // reads as -2000 when signed.
    const auto s16 = [p](int at) { return static_cast<std::int16_t>(p[at] | (p[at + 1] << 8)); };
    const auto u16 = [p](int at) { return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8)); };
    e.state = static_cast<QvMapEventState>(p[0]);
    map_events_mark_active(i);
    e.character_id = static_cast<QvCharacterId>(p[1]);
    e.model_index = p[2];
    // Stage 1 has its last page in byte 5 and stage 5 in byte 9.
    for (int k = 0; k < QV_MAP_EVENT_STAGE_COUNT; ++k) e.dialogue_pages.last_page[k] = p[5 + k];
    e.dialogue.stage_limit = p[10];
    e.unknown_0c = p[11];
    e.unknown_0d = p[12];
    e.behavior = static_cast<QvMapEventBehavior>(p[13]);
    const std::uint8_t row = p[3];
    const std::uint8_t column = p[4];
    // Column 12 with an offset of 500 gives x 24500. The placement stores z before x, both for the
    // cell and for the offset.
    const std::int32_t x = column * CELL_UNITS + s16(16);
    const std::int32_t z = row * CELL_UNITS + s16(14);
    e.home_x = x;
    e.home_z = z;
    e.reference_position.vx = x;
    e.reference_position.vz = z;
    e.cell_x = column;
    e.cell_z = row;
    e.reference_position.vy = map_floor_height_grid[column + row * QV_MAP_GRID_SIZE] * -100;
    e.radius = u16(20);
    e.rotation = SVECTOR{0, s16(18), 0, 0};
    e.dialogue.stage = 1;
    e.dialogue.page = 1;
    e.dialogue.page_delay = 0;
    e.animation_clip = static_cast<QvAnimationClip>(0);
    e.animation_phase = 0;
    e.rotation_target = 0;
    e.collision_turn_pending = QV_MAP_EVENT_COLLISION_TURN_NONE;
    // Must follow the cell fields, which it reads; it runs for each decoded record whatever its
    // state.
    adjust_occupancy(e, +1);
  }
}

void qv_game_map_event_set_current(QvMapEvent* event) { map_runtime_state.current_event = event; }

// The target stage is the highest floor reached, capped by the character's limit: floor 3 with
// limit 5 gives stage 3, with limit 2 stage 2. Outside co-op the stage may also go down.
void qv_game_map_event_refresh_dialogue_stage(QvMapEvent* event) {
  QvDialogueState& d = event->dialogue;
  if (d.stage_limit <= d.stage) return;
  const int highest = qv::coop_highest_floor(static_cast<std::uint8_t>(player_state.progress_state.highest_floor));
  const int target = highest < d.stage_limit ? highest : d.stage_limit;
  if (target == d.stage) return;
  if (qv::coop_world_in_play() && target < d.stage) return;
  d.stage = static_cast<std::uint8_t>(target);
  // The old page and its countdown belong to the stage just left.
  d.page = 1;
  d.page_delay = 0;
}

void qv_game_map_event_advance_animation_blocking(QvMapEvent* event, std::uint16_t target, std::int16_t step) {
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  // A step of 0 or less never reaches the target; end at once rather than hang.
  while (step > 0 && event->animation_phase < target) {
    event->animation_phase = static_cast<std::uint16_t>(event->animation_phase + step);
    render_frame(nullptr, nullptr);
  }
  // Lands on the exact target when the last step overshot it. A phase already at or past the
  // target skips the loop and draws this one frame.
  event->animation_phase = target;
  render_frame(nullptr, nullptr);
  qv::host_set_input_context(previous);
}

int qv_game_map_event_distance_to_point(QvMapEvent* event, std::int32_t x, std::int32_t z, std::int32_t d) {
  // Taken in 64 bits, as for an actor: a position and a point may lie anywhere in 32 bits.
  const std::int64_t dx = std::int64_t{event->reference_position.vx} - x;
  const std::int64_t dz = std::int64_t{event->reference_position.vz} - z;
  // The box test comes first so that both differences fit an int below. A negative d fails it for
  // any point.
  if (dx < -std::int64_t{d} || dx > d || dz < -std::int64_t{d} || dz > d) return -1;
  const int length = fixed_vector2_length(static_cast<int>(dx), static_cast<int>(dz));
  // The corners of the box lie outside the circle: 900 by 900 passes a d of 1000 above, but its
  // length is about 1272.
  return length <= d ? length : -1;
}

int qv_game_map_event_pool_find_overlap(std::int32_t x, std::int32_t z, std::int32_t radius) {
  for (int i = 0; i < QV_MAP_EVENT_COUNT; ++i) {
    QvMapEvent& e = map_runtime_state.events[i];
    if (e.state != QV_MAP_EVENT_ACTIVE) continue;
    // Compared with -1 because a distance of 0 is a hit.
    if (map_event_distance_to_point(&e, x, z, radius + e.radius) != -1) return i;
  }
  return -1;
}

QvMapEvent* map_event_pool_find_target_in_cone(const VECTOR& origin, std::int16_t yaw, int range, int tolerance,
                                               int* distance) {
  QvMapEvent* best = nullptr;
  int best_difference = 0;
  int best_distance = 0;
  for (QvMapEvent& e : map_runtime_state.events) {
    if (e.state != QV_MAP_EVENT_ACTIVE) continue;
    const int length = map_event_distance_to_point(&e, origin.vx, origin.vz, range);
    if (length == -1) continue;
    int difference =
        (vector_xz_to_angle(e.reference_position.vx - origin.vx, origin.vz - e.reference_position.vz) - yaw) & 4095;
    // Folds the difference to the shorter way round: yaw 50 and bearing 4000 differ by 3950, which
    // becomes 146.
    if (difference > 2048) difference = 4096 - difference;
    if (difference > tolerance) continue;
    // The smallest angle wins, not the shortest distance; on a tie the lower slot stays.
    if (best == nullptr || difference < best_difference) {
      best = &e;
      best_difference = difference;
      best_distance = length;
    }
  }
  if (distance != nullptr) *distance = best_distance;
  return best;
}

void qv_game_map_event_timers_reset() {
  map_runtime_state.dialogue_advance_gate = DIALOGUE_GATE_PERIOD;
  map_runtime_state.ambient_script_countdown = AMBIENT_SCRIPT_PERIOD;
}

void map_event_update_animation_loop() {
  if (map_runtime_state.current_event != nullptr) loop_step(*map_runtime_state.current_event);
}

void qv_game_map_event_pool_update() {
  for (QvMapEvent& e : map_runtime_state.events) {
    if (e.state != QV_MAP_EVENT_ACTIVE || &e == map_event_in_conversation) continue;
    map_event_set_current(&e);
    if (e.behavior == QV_MAP_EVENT_BEHAVIOR_ANIMATION_LOOP) loop_step(e);
    else if (e.behavior == QV_MAP_EVENT_BEHAVIOR_WANDER) wander_step(e);
    QvDialogueState& d = e.dialogue;
    // The delay drops only on updates where the gate is 0, one in four, so a delay of 2 ends at
    // the second such update.
    if (map_runtime_state.dialogue_advance_gate == 0 && d.page_delay != 0 && --d.page_delay == 0) {
      // A stage outside 1..5 comes only from outside data; its page stays.
      if (d.stage >= 1 && d.stage <= QV_MAP_EVENT_STAGE_COUNT) {
        const std::uint8_t next = static_cast<std::uint8_t>(d.page + 1);
        const std::uint8_t last = e.dialogue_pages.last_page[d.stage - 1];
        d.page = next < last ? next : last;
      }
    }
  }
  // Moved after the loop so that all characters see the same gate value in one update.
  std::uint16_t& gate = map_runtime_state.dialogue_advance_gate;
  gate = gate == 0 ? DIALOGUE_GATE_PERIOD : static_cast<std::uint16_t>(gate - 1);
  std::uint16_t& countdown = map_runtime_state.ambient_script_countdown;
  if (countdown != 0) {
    --countdown;
    return;
  }
  // Restarts even when the player is down, so that turn of the script is skipped, not postponed.
  // From 10, ten updates count down and the eleventh gets here.
  countdown = AMBIENT_SCRIPT_PERIOD;
  if (!qv::coop_player_down()) run_ambient_script();
}

void map_events_reset_module_state() {
  qv::restore_initial_value(map_runtime_state);
  qv::restore_initial_value(map_event_in_conversation);
  map_events_mark_all_active();
}
