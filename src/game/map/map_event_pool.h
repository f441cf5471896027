// src/game/map/map_event_pool.h: the floor's talking characters: their records, loading, the per-update
// pass (wandering, looping animations, page delays, the ambient-script timer), dialogue stages and
// the geometric queries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/actors/animation_cache.h"
#include "src/game/map/map_saved_world.h"
#include "src/game/map/pool_slots.h"
#include "src/lib/console_types.h"

constexpr int QV_MAP_EVENT_COUNT = 8;
constexpr int QV_MAP_EVENT_STAGE_COUNT = 5;
constexpr int QV_MAP_EVENT_MODEL_LIMIT = 10;

enum QvMapEventState : std::uint8_t {
  QV_MAP_EVENT_INACTIVE = 0,
  QV_MAP_EVENT_ACTIVE = 1,
  QV_MAP_EVENT_DISABLED = 3,
  QV_MAP_EVENT_FREE = 255,
};

enum QvMapEventBehavior : std::uint8_t {
  QV_MAP_EVENT_BEHAVIOR_SHOP = 0,
  QV_MAP_EVENT_BEHAVIOR_WANDER = 1,
  QV_MAP_EVENT_BEHAVIOR_ANIMATION_LOOP = 2,
};

enum QvMapEventCollisionTurn : std::uint8_t {
  QV_MAP_EVENT_COLLISION_TURN_NONE = 0,
  QV_MAP_EVENT_COLLISION_TURN_PENDING = 1,
};

enum QvCharacterId : std::uint8_t {
  QV_CHARACTER_01 = 1,
  QV_CHARACTER_02 = 2,
  QV_CHARACTER_KEY_OF_THE_DEAD_EXCHANGE = 3,
  QV_CHARACTER_04 = 4,
  QV_CHARACTER_05 = 5,
  QV_CHARACTER_06 = 6,
  QV_CHARACTER_HARP_EXCHANGE = 7,
  QV_CHARACTER_HEALING_EXCHANGE = 8,
  QV_CHARACTER_09 = 9,
  QV_CHARACTER_11 = 11,
  QV_CHARACTER_FLOOR3_DOOR_UNLOCKER = 12,
  QV_CHARACTER_13 = 13,
  QV_CHARACTER_14 = 14,
  QV_CHARACTER_15 = 15,
  QV_CHARACTER_17 = 17,
};

// The last page of each dialogue stage 1..5.
struct QvDialoguePageLimits {
  std::uint8_t last_page[QV_MAP_EVENT_STAGE_COUNT];
};

struct QvDialogueState {
  std::uint8_t stage_limit;  // the highest stage reached; 0: no staged dialogue
  std::uint8_t stage;        // 1..5; 0: none
  std::uint8_t page;         // the page shown next
  std::uint8_t page_delay;   // world updates until the page advances; 0: not counting
};

struct QvMapEvent {
  QvMapEventState state;
  QvCharacterId character_id;
  std::uint8_t model_index;  // below QV_MAP_EVENT_MODEL_LIMIT
  QvDialoguePageLimits dialogue_pages;
  QvDialogueState dialogue;
  std::uint8_t unknown_0c;
  std::uint8_t unknown_0d;
  QvMapEventBehavior behavior;
  QvAnimationClip animation_clip;
  QvMapEventCollisionTurn collision_turn_pending;
  std::uint8_t unknown_11;
  std::uint16_t animation_phase;  // 0..4095
  std::int32_t home_x;
  std::int32_t home_z;
  std::uint16_t cell_x;
  std::uint16_t cell_z;
  std::uint16_t radius;
  std::uint16_t unknown_22;
  VECTOR reference_position;
  SVECTOR rotation;  // vy is the yaw
  std::uint8_t unused_3c[4];
  void* animation_record;  // the model's animation cache record, set by the drawing code
  std::int16_t rotation_target;
  std::uint16_t unknown_42;
  std::uint8_t unused_4c[4];
};
static_assert(sizeof(QvMapEvent) == 80);
static_assert(offsetof(QvMapEvent, dialogue_pages) == 3);
static_assert(offsetof(QvMapEvent, dialogue) == 8);
static_assert(offsetof(QvMapEvent, unknown_0c) == 12);
static_assert(offsetof(QvMapEvent, behavior) == 14);
static_assert(offsetof(QvMapEvent, unknown_11) == 17);
static_assert(offsetof(QvMapEvent, animation_phase) == 18);
static_assert(offsetof(QvMapEvent, home_x) == 20);
static_assert(offsetof(QvMapEvent, cell_x) == 28);
static_assert(offsetof(QvMapEvent, radius) == 32);
static_assert(offsetof(QvMapEvent, unknown_22) == 34);
static_assert(offsetof(QvMapEvent, reference_position) == 36);
static_assert(offsetof(QvMapEvent, rotation) == 52);
static_assert(offsetof(QvMapEvent, animation_record) == 64);
static_assert(offsetof(QvMapEvent, rotation_target) == 72);
static_assert(offsetof(QvMapEvent, unknown_42) == 74);

struct QvMapRuntimeState {
  QvMapEvent events[QV_MAP_EVENT_COUNT];
  QvMapEvent* current_event;
  std::uint8_t* variant_model_buffer;
  std::uint16_t dialogue_advance_gate;     // 3, 2, 1, 0, again; pages advance only at 0
  std::uint16_t ambient_script_countdown;  // updates until the next ambient script
  QvMapSavedWorld world_state;
};
static_assert(offsetof(QvMapRuntimeState, current_event) == 640);
static_assert(offsetof(QvMapRuntimeState, variant_model_buffer) == 648);
static_assert(offsetof(QvMapRuntimeState, dialogue_advance_gate) == 656);
static_assert(offsetof(QvMapRuntimeState, ambient_script_countdown) == 658);
static_assert(offsetof(QvMapRuntimeState, world_state) == 660);

extern QvMapRuntimeState map_runtime_state;
// The character the player is talking to; the per-update pass leaves it alone.
extern QvMapEvent* map_event_in_conversation;
// The characters that may be active (see pool_slots.h): a write that may make a character's state
// active marks it with map_events_mark_active, one that replaces them all (a reset, a restore, a
// raw write) with map_events_mark_all_active.
extern QvPoolSlotMarks map_events_maybe_active;

inline bool map_event_active(int slot) { return map_runtime_state.events[slot].state == QV_MAP_EVENT_ACTIVE; }
void map_events_mark_active(int slot);  // slots outside the pool are left alone
void map_events_mark_all_active();
// In a debug build, stops the program when an active character is not marked.
inline void map_events_check_marks() {
  if constexpr (QV_POOL_SLOT_CHECKS)
    pool_slots_check(map_events_maybe_active, QV_MAP_EVENT_COUNT, map_event_active, "map events");
}

// Fills the eight slots from the floor's placement chunk; a bad chunk stops the program.
void map_event_pool_load(const std::uint8_t* data, std::uint64_t size);

// Hookable: callers use these names; the trampolines own them.
void map_event_set_current(QvMapEvent* event);
void qv_game_map_event_set_current(QvMapEvent* event);
void map_event_refresh_dialogue_stage(QvMapEvent* event);
void qv_game_map_event_refresh_dialogue_stage(QvMapEvent* event);
// Plays the event's animation to `target` in `step`s, drawing a frame without a camera for each.
void map_event_advance_animation_blocking(QvMapEvent* event, std::uint16_t target, std::int16_t step);
void qv_game_map_event_advance_animation_blocking(QvMapEvent* event, std::uint16_t target, std::int16_t step);
// The XZ distance to the point, or -1 when it lies beyond the half size d.
int map_event_distance_to_point(QvMapEvent* event, std::int32_t x, std::int32_t z, std::int32_t d);
int qv_game_map_event_distance_to_point(QvMapEvent* event, std::int32_t x, std::int32_t z, std::int32_t d);
// The first active slot whose record overlaps the point, or -1.
int map_event_pool_find_overlap(std::int32_t x, std::int32_t z, std::int32_t radius);
int qv_game_map_event_pool_find_overlap(std::int32_t x, std::int32_t z, std::int32_t radius);
void map_event_timers_reset();
void qv_game_map_event_timers_reset();
void map_event_pool_update();
void qv_game_map_event_pool_update();

// The active event nearest the yaw within `tolerance` and `range`, or null; its distance goes to
// `distance` (0 with none).
QvMapEvent* map_event_pool_find_target_in_cone(const VECTOR& origin, std::int16_t yaw, int range,
                                               int tolerance, int* distance);
void map_event_update_animation_loop();
void map_events_reset_module_state();
