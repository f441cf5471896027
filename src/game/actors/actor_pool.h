// src/game/actors/actor_pool.h: the floor's creatures: their definitions, the pool of 128 slots, the
// current-actor binding and the per-update pool pass.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/actors/animation_cache.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/session/audio.h"
#include "src/game/session/enum_storage.h"
#include "src/game/map/object_id.h"
#include "src/game/player/player_status.h"
#include "src/game/map/pool_slots.h"
#include "src/lib/console_types.h"

// Defines the shared creature state and the calls that work on it. A creature is an 80-byte slot
// holding what changes, and its definition_id leads to a 152-byte record holding what its kind has
// in common. Both sit in one actor_state object, together with the player transform and the
// current binding that behaviour code reads. Many operations come as a pair: the plain name is a
// trampoline and the qv_game_ name holds the game's own body, and the pool code calls the plain
// names even for its own work. The size and offset checks pin the layouts, so a changed field
// stops the build.
struct QvAnimationCacheRecord;

// Also the bound for valid slot numbers, 0 to 127.
constexpr int QV_ACTOR_POOL_SIZE = 128;
// A power of two, which lets definition_id & 31 serve as the table index. Another count would need
// a different way to bound it.
constexpr int QV_ACTOR_DEFINITION_COUNT = 32;
constexpr int QV_ACTOR_ANIMATION_COUNT = 16;
constexpr int QV_ACTOR_PROFILE_COUNT = 25;
// Lies outside the pool, so a test for an index of at least QV_ACTOR_POOL_SIZE also catches the
// unbound case.
constexpr std::uint16_t QV_ACTOR_NO_INDEX = 0xFFFF;

// Free is 255 and not 0, so zeroed memory does not describe an empty pool. Values 1 to 3 form a
// range that actor_initialize tests as placed creatures with a stored heading; a new state must
// take that range into account.
enum QvActorSlotState : std::uint8_t {
  QV_ACTOR_SLOT_DYNAMIC = 0,
  QV_ACTOR_SLOT_PERSISTENT = 1,
  QV_ACTOR_SLOT_RESPAWNING = 2,
  QV_ACTOR_SLOT_HOMEBOUND = 3,
  QV_ACTOR_SLOT_FREE = 255,
};

// The pool pass runs the awareness update for each used slot, but the action update just for
// active ones. Dormant and disabled slots therefore still count as used.
enum QvActorLifecycle : std::uint8_t {
  QV_ACTOR_LIFECYCLE_DORMANT = 0,
  QV_ACTOR_LIFECYCLE_ACTIVE = 1,
  QV_ACTOR_LIFECYCLE_WAIT_FOR_RANGE_EXIT = 2,
  QV_ACTOR_LIFECYCLE_DISABLED = 3,
};

// The numbers have gaps, so they cannot index the animation tables: dying is action 6 but
// animation 4. actor_set_action casts a plain byte to this type, so a value without a name can be
// stored.
enum QvActorAction : std::uint8_t {
  QV_ACTOR_ACTION_IDLE = 0,
  QV_ACTOR_ACTION_WANDER = 1,
  QV_ACTOR_ACTION_PURSUE = 2,
  QV_ACTOR_ACTION_RETREAT = 3,
  QV_ACTOR_ACTION_MELEE_ATTACK = 4,
  QV_ACTOR_ACTION_HIT_REACTION = 5,
  QV_ACTOR_ACTION_DYING = 6,
  QV_ACTOR_ACTION_JUMP_ATTACK = 16,
  QV_ACTOR_ACTION_SPECIAL_ATTACK = 17,
  QV_ACTOR_ACTION_DRIFT = 18,
  QV_ACTOR_ACTION_EFFECT0 = 19,
  QV_ACTOR_ACTION_EFFECT1 = 20,
  QV_ACTOR_ACTION_EFFECT2 = 21,
  QV_ACTOR_ACTION_MULTI_HIT_ATTACK = 22,
  QV_ACTOR_ACTION_EXIT_BLOCKED_PLACEMENT = 32,
  QV_ACTOR_ACTION_RETURN_HOME = 33,
  QV_ACTOR_ACTION_POST_DEATH = 127,
  QV_ACTOR_ACTION_NONE = 255,
};

// Placements carry their own mode, while actor_pool_spawn uses the visibility grid.
enum QvActorCullingMode : std::uint8_t {
  QV_ACTOR_CULL_VISIBILITY_GRID = 0,
  QV_ACTOR_CULL_NEAR_SQUARE = 1,
};

// Multiplied by 1024 to give a yaw, with 4096 to the full turn: quadrant 1 is 1024.
enum QvActorHeadingQuadrant : std::uint8_t {
  QV_ACTOR_HEADING_0 = 0,
  QV_ACTOR_HEADING_90 = 1,
  QV_ACTOR_HEADING_180 = 2,
  QV_ACTOR_HEADING_270 = 3,
};

// actor_initialize sets none together with a vertical velocity of 0.
enum QvActorVerticalState : std::uint8_t {
  QV_ACTOR_VERTICAL_NONE = 0,
  QV_ACTOR_VERTICAL_STEP_UP = 1,
  QV_ACTOR_VERTICAL_FALL = 2,
  QV_ACTOR_VERTICAL_LONG_DROP = 3,
  QV_ACTOR_VERTICAL_JUMP_ATTACK = 4,
};

enum QvActorCollisionState : std::uint8_t {
  QV_ACTOR_COLLISION_CLEAR = 0,
  QV_ACTOR_COLLISION_SLIDING = 1,
  QV_ACTOR_COLLISION_BLOCKED = 2,
};

// The low five bits give the kind and bit 32 is a flag: 37 is kind 5 with the paired flag. 255 has
// all those bits set as well, so test for unset before masking.
enum QvActorEffectCode : std::uint8_t {
  QV_ACTOR_EFFECT_CODE_NONE = 0,
  QV_ACTOR_EFFECT_KIND_MASK = 31,
  QV_ACTOR_EFFECT_PAIRED = 32,
  QV_ACTOR_EFFECT_CODE_UNSET = 255,
};

// The values 0 to 2 match the three entries of effect_codes and effect_chances.
enum QvActorEffectSlot : std::int32_t {
  QV_ACTOR_EFFECT_SLOT_FIRST = 0,
  QV_ACTOR_EFFECT_SLOT_SECOND = 1,
  QV_ACTOR_EFFECT_SLOT_THIRD = 2,
};

enum QvActorMoveDirection : int {
  QV_ACTOR_MOVE_BACKWARD = -1,
  QV_ACTOR_MOVE_FORWARD = 1,
};

// Success is 0, so a result used directly as a condition is true when the move was blocked.
enum QvActorMoveResult : int {
  QV_ACTOR_MOVE_SUCCEEDED = 0,
  QV_ACTOR_MOVE_BLOCKED = 1,
};

enum QvActorCollisionPolicy : int {
  QV_ACTOR_COLLISION_STEER = 0,
  QV_ACTOR_COLLISION_STOP = 1,
};

enum QvActorSpawnPermission : std::uint8_t {
  QV_ACTOR_NEAR_SPAWN_FORBIDDEN = 0,
  QV_ACTOR_NEAR_SPAWN_ALLOWED = 1,
};

// Animation indices of a definition's clip, step and phase tables.
enum QvActorAnimationIndex : int {
  // The names cover 0 to 11 of the 16 table entries. A clip may be absent, so ask
  // actor_definition_has_clip before relying on one.
  QV_ACTOR_ANIM_IDLE = 0,
  QV_ACTOR_ANIM_WALK = 1,
  QV_ACTOR_ANIM_MELEE = 2,
  QV_ACTOR_ANIM_HIT = 3,
  QV_ACTOR_ANIM_DYING = 4,
  QV_ACTOR_ANIM_JUMP = 5,
  QV_ACTOR_ANIM_SPECIAL = 6,
  QV_ACTOR_ANIM_DRIFT = 7,
  QV_ACTOR_ANIM_EFFECT0 = 8,
  QV_ACTOR_ANIM_EFFECT1 = 9,
  QV_ACTOR_ANIM_EFFECT2 = 10,
  QV_ACTOR_ANIM_MULTI_HIT = 11,
};

// Embedded in the definition record at byte 5, so its eight bytes are part of the loaded data's
// layout.
struct QvActorActionParameters {
  QvActorEffectCode effect_codes[3];
  std::uint8_t effect_chances[3];
  QvObjectId drop_object;
  std::uint8_t drop_chance;  // out of 256
};
static_assert(sizeof(QvActorActionParameters) == 8);

// Six bytes, the same size as the QvVec3s it shares a union with.
struct QvActorSpecialAttack {
  std::int16_t chance;  // jump and special attack chance
  std::int16_t range;   // their range and reach
  std::int16_t unused;
};
static_assert(sizeof(QvActorSpecialAttack) == 6);

#pragma pack(push, 1)
// The loader copies file bytes straight over this record, so field order, widths and packing are
// the file format. Adding or reordering a field would shift the values of those after it.
struct QvActorDefinition {
  std::uint8_t pursuit_distance_scale;
  std::uint8_t model_and_texture;
  std::uint8_t melee_attack_chance;
  // Stored in one byte whatever the enum's own width, which keeps action_parameters at byte 5.
  QvEnumStorage<QvPlayerStatusFlags, unsigned char> status_effect;
  std::uint8_t status_effect_chance;
  QvActorActionParameters action_parameters;
  std::uint8_t move_speed;
  // Indexed by QvActorAnimationIndex, as are the step and phase tables below;
  // QV_ANIMATION_CLIP_NONE marks an animation the creature lacks.
  QvAnimationClip action_animations[QV_ACTOR_ANIMATION_COUNT];
  std::uint8_t turn_rate;
  SoundRef sounds[3];  // attacks, hit reaction, dying
  QvVec3s attachment_offsets[2];
  // Both members occupy bytes 52 to 57, so a definition holds either a third attachment or the
  // special attack values. Writing one changes the other.
  union {
    QvVec3s third_attachment;
    QvActorSpecialAttack special_attack;
  };
  std::uint16_t action_animation_steps[QV_ACTOR_ANIMATION_COUNT];
  std::uint16_t action_animation_phases[QV_ACTOR_ANIMATION_COUNT];
  std::uint16_t collision_radius;
  std::uint16_t collision_height;
  std::uint16_t awareness_distance;
  // Copied to the actor's health by actor_initialize; a later change here does not reach creatures
  // already initialised.
  std::uint16_t initial_health;
  std::uint16_t effect_owner_id;
  std::uint16_t experience_reward;
  std::uint16_t attack_components[3];
  std::uint16_t defenses[5];
  std::uint16_t gold_drop_limit;
};
#pragma pack(pop)
// Checks the packed layout against the loaded data: 32 records of 152 bytes make the 4864 bytes of
// the table.
static_assert(sizeof(QvActorDefinition) == 152);
static_assert(offsetof(QvActorDefinition, action_parameters) == 5);
static_assert(offsetof(QvActorDefinition, move_speed) == 13);
static_assert(offsetof(QvActorDefinition, turn_rate) == 30);
static_assert(offsetof(QvActorDefinition, sounds) == 31);
static_assert(offsetof(QvActorDefinition, attachment_offsets) == 40);
static_assert(offsetof(QvActorDefinition, special_attack) == 52);
static_assert(offsetof(QvActorDefinition, action_animation_steps) == 58);
static_assert(offsetof(QvActorDefinition, action_animation_phases) == 90);
static_assert(offsetof(QvActorDefinition, collision_radius) == 122);
static_assert(offsetof(QvActorDefinition, initial_health) == 128);
static_assert(offsetof(QvActorDefinition, attack_components) == 134);
static_assert(offsetof(QvActorDefinition, defenses) == 140);
static_assert(offsetof(QvActorDefinition, gold_drop_limit) == 150);

// Entries the floor's data does not fill are zero, and no count of the loaded ones is kept here.
struct QvActorDefinitionTable {
  QvActorDefinition entries[QV_ACTOR_DEFINITION_COUNT];
};
static_assert(sizeof(QvActorDefinitionTable) == 4864);

// The tile and local fields describe the home, while position and cell describe where the creature
// is now. actor_update_cell_from_position keeps the last two in step.
struct QvActor {
  QvActorSlotState slot_state;
  std::uint8_t definition_id;
  QvActorCullingMode culling_mode;
  QvActorHeadingQuadrant heading_quadrant;
  // Z comes before x here and in the local offsets, but x before z in the cell fields; take care
  // with positional initialisers. Both tiles are 255 for a spawned creature without a home.
  std::uint8_t tile_z;
  std::uint8_t tile_x;
  QvActorLifecycle lifecycle;
  std::uint8_t spawn_chance;
  QvActorAction action;
  QvObjectId death_drop_object_id;
  QvAnimationClip animation_clip;
  QvActorVerticalState vertical_state;
  std::uint8_t unknown_0c[2];
  // Offset within the home tile, added to tile_z * 2000.
  std::int16_t local_z;
  std::int16_t local_x;
  // Runs from 0 to 4095; the two advance functions keep it there by wrapping or clamping.
  std::uint16_t animation_phase;
  std::uint16_t health;
  // Must be current before the slot is refiled or its occupancy is counted.
  std::uint16_t cell_x;
  std::uint16_t cell_z;
  std::int16_t unknown_1a;
  VECTOR position;
  SVECTOR rotation;
  QvAnimationCacheRecord* animation_record;
  // 255 after initialising, when there is no action, and 0 when an action is set.
  std::uint8_t action_progress;
  QvActorCollisionState collision_state;
  std::int16_t movement_yaw;
  // Size of the last requested step, never its direction; actor_animation_crossed_phase subtracts
  // it from the phase to find where the step began.
  std::int16_t animation_step;
  std::int16_t vertical_velocity;
  std::int16_t movement_x;
  std::int16_t movement_z;
  std::int16_t movement_y;
  std::uint8_t unknown_46[2];
};
static_assert(sizeof(QvActor) == 80);
static_assert(offsetof(QvActor, local_z) == 14);
static_assert(offsetof(QvActor, position) == 28);
static_assert(offsetof(QvActor, rotation) == 44);
static_assert(offsetof(QvActor, animation_record) == 56);
static_assert(offsetof(QvActor, action_progress) == 64);
static_assert(offsetof(QvActor, movement_y) == 76);

// Restored as a whole on reset. The pointers inside refer to this object's own arrays, so in a
// copy they would still lead to the original.
struct QvActorState {
  QvActorDefinitionTable definitions;
  QvActor actors[QV_ACTOR_POOL_SIZE];
  // During the pool pass this is the position of the player nearest to the current creature, which
  // may not be this player. Outside the pass it is this player's.
  VECTOR player_position;
  SVECTOR player_rotation;
  // This and the next three fields are set together by actor_bind_current. After a pool pass the
  // pointers are null and the index is QV_ACTOR_NO_INDEX.
  QvActorDefinition* current_definition;
  QvActor* current_actor;
  std::uint16_t current_index;
  // Holds the full id, while current_definition points to the entry found with the masked one.
  std::uint16_t current_definition_id;
  QvActor* player_magic_target;
};
// The sum checks out as 4864 bytes of definitions plus 128 * 80 of actors, which puts
// player_position at 15104. The later offsets rely on 8-byte pointers.
static_assert(sizeof(QvActorState) == 15160);
static_assert(offsetof(QvActorState, actors) == 4864);
static_assert(offsetof(QvActorState, player_position) == 15104);
static_assert(offsetof(QvActorState, player_rotation) == 15120);
static_assert(offsetof(QvActorState, current_definition) == 15128);
static_assert(offsetof(QvActorState, current_index) == 15144);
static_assert(offsetof(QvActorState, current_definition_id) == 15146);
static_assert(offsetof(QvActorState, player_magic_target) == 15152);

// Distances and weights alternate, and middle_weight stands before near_weight, so fill rows in
// this order. Distances must fit 16 signed bits, at most 32767.
struct QvActorActionProfile {
  std::int16_t far_distance;
  std::int16_t far_weight;
  std::int16_t near_distance;
  std::int16_t middle_weight;
  std::int16_t near_weight;
};
static_assert(sizeof(QvActorActionProfile) == 10);

// The pool pass gives this player id 0; other players bring their own id.
struct ActorPlayerPosition {
  std::uint32_t id;
  VECTOR position;
};

extern QvActorState actor_state;
// The slots that may hold a creature (see pool_slots.h): a write that makes a slot's state other
// than free marks it with actor_pool_mark_used, one that replaces the whole pool (a reset, a
// restore, a raw write) with actor_pool_mark_all_used.
extern QvPoolSlotMarks actor_pool_used;
extern QvActorActionProfile actor_action_profiles[QV_ACTOR_PROFILE_COUNT];
// Written for each used slot during the pool pass. A free slot keeps its last value, so an entry
// means something only while its slot is in use.
extern std::uint32_t actor_target_players[QV_ACTOR_POOL_SIZE];  // not reset with the module
extern SoundRef boss_death_phase_sounds[4];
extern SoundRef boss_death_loop_sound;

// True when the definition has a clip for the animation index.
bool actor_definition_has_clip(const QvActorDefinition& definition, int index);
// Gives a meaningful number just for pointers into the pool; null is not handled.
int actor_slot_of(const QvActor* actor);

// The slot is not range-checked, so it must be 0 to 127.
inline bool actor_slot_used(int slot) { return actor_state.actors[slot].slot_state != QV_ACTOR_SLOT_FREE; }
void actor_pool_mark_used(int slot);  // slots outside the pool are left alone
void actor_pool_mark_all_used();
// In a debug build, stops the program when a used slot is not marked.
inline void actor_pool_check_marks() {
  if constexpr (QV_POOL_SLOT_CHECKS) pool_slots_check(actor_pool_used, QV_ACTOR_POOL_SIZE, actor_slot_used, "actors");
}

// Either pointer may be null to leave that part unchanged.
void actor_set_player_transform(const VECTOR* position, const SVECTOR* rotation);
int actor_bearing_to_player(QvActor* actor);  // trampoline
int qv_game_actor_bearing_to_player(QvActor* actor);
void actor_set_position(QvActor* actor, const VECTOR& position);
void actor_set_rotation(QvActor* actor, std::int16_t vx, std::int16_t vy, std::int16_t vz);
void actor_update_cell_from_position(QvActor* actor);
void actor_pool_clear();  // trampoline
void qv_game_actor_pool_clear();
QvActor* actor_pool_find_free();
// Returns nothing, so a caller that must know whether there was room has to check for itself.
void actor_pool_spawn(std::uint8_t definition_id, const VECTOR& position, const SVECTOR& rotation);
void actor_initialize(QvActor* actor);  // trampoline
void qv_game_actor_initialize(QvActor* actor);
void actor_initialize_current();  // trampoline
void qv_game_actor_initialize_current();
// Ignores slots outside the pool. It puts the creature at its home, unlike actor_initialize, which
// leaves it in place.
void actor_initialize_slot(std::uint16_t slot);  // trampoline
void qv_game_actor_initialize_slot(std::uint16_t slot);
void actor_set_action(QvActor* actor, std::uint8_t action);  // trampoline
void qv_game_actor_set_action(QvActor* actor, std::uint8_t action);
void actor_pool_begin_death_by_definition(std::uint16_t definition_id);  // trampoline
void qv_game_actor_pool_begin_death_by_definition(std::uint16_t definition_id);
void actor_bind_current(QvActor* actor);  // trampoline
void qv_game_actor_bind_current(QvActor* actor);
void actor_advance_animation_wrapped(QvActor* actor, std::int16_t step);  // trampoline
void qv_game_actor_advance_animation_wrapped(QvActor* actor, std::int16_t step);
void actor_advance_animation_clamped(QvActor* actor, std::int16_t step);  // trampoline
void qv_game_actor_advance_animation_clamped(QvActor* actor, std::int16_t step);
// Call it after the phase has advanced, since it looks back over the step just taken.
bool actor_animation_crossed_phase(QvActor* actor, std::uint16_t phase);  // trampoline
bool qv_game_actor_animation_crossed_phase(QvActor* actor, std::uint16_t phase);
void actor_play_sound_at_phase(const SoundRef* sound, std::uint16_t phase);
// Meaningful during the pool pass, while an actor is bound; otherwise it returns true.
bool actor_targets_this_player();  // trampoline
bool qv_game_actor_targets_this_player();
VECTOR actor_player_eyes(std::uint32_t player_id);  // trampoline
VECTOR qv_game_actor_player_eyes(std::uint32_t player_id);
void actor_pool_update();  // trampoline
void qv_game_actor_pool_update();

// The floor's creature placements and definitions (chunks of the floor's first data file); a bad
// chunk stops the program.
void actor_pool_load_placements(const std::uint8_t* data, std::uint64_t size);
// Reads the current floor to decide how many records to expect. Initialise creatures after this,
// as their health comes from the table.
void actor_definitions_load(const std::uint8_t* data, std::uint64_t size);

// Includes the pool reset and also restores the profile and boss sound tables.
void actor_reset_module_state();
void actor_pool_reset_module_state();

// Spatial queries and combat (actor_combat.cpp).
int actor_distance_to_point(QvActor* actor, int x, int y, int z, int half_size, int actor_height,
                            int point_height);  // trampoline
int qv_game_actor_distance_to_point(QvActor* actor, int x, int y, int z, int half_size,
                                    int actor_height, int point_height);
// The first slot whose record overlaps the point, or -1.
int actor_pool_find_overlap(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
                            std::int32_t height);  // trampoline
// Test for -1 before passing the result on: as a std::uint16_t slot it would become 65535.
int qv_game_actor_pool_find_overlap(std::int32_t x, std::int32_t y, std::int32_t z,
                                    std::int32_t radius, std::int32_t height);
// The same answer found by looking at every slot in turn, as the query does outside the pass.
int actor_pool_scan_overlap(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
                            std::int32_t height);
QvActor* actor_pool_find_target_in_cone(const VECTOR& origin, std::int16_t yaw, std::uint32_t range,
                                        int tolerance, int* distance);
int combat_calculate_damage_component(int power, int component, int defense);
void actor_apply_damage(std::uint16_t slot, std::uint16_t power, std::uint16_t c1, std::uint16_t c2,
                        std::uint16_t c3, std::uint16_t c4, std::uint16_t c5,
                        std::uint16_t multiplier,
                        QvEffectType type);  // trampoline
void qv_game_actor_apply_damage(std::uint16_t slot, std::uint16_t power, std::uint16_t c1,
                                std::uint16_t c2, std::uint16_t c3, std::uint16_t c4,
                                std::uint16_t c5, std::uint16_t multiplier, QvEffectType type);
void actor_pool_apply_radial_damage(const VECTOR* centre, std::uint32_t radius, std::uint16_t edge,
                                    std::uint16_t power, std::uint16_t c1, std::uint16_t c2,
                                    std::uint16_t c3, std::uint16_t c4, std::uint16_t c5,
                                    std::uint16_t multiplier,
                                    QvEffectType type);  // trampoline
void qv_game_actor_pool_apply_radial_damage(const VECTOR* centre, std::uint32_t radius,
                                            std::uint16_t edge, std::uint16_t power,
                                            std::uint16_t c1, std::uint16_t c2, std::uint16_t c3,
                                            std::uint16_t c4, std::uint16_t c5,
                                            std::uint16_t multiplier, QvEffectType type);
void actor_try_attack_player(std::uint16_t least_distance, std::uint16_t reach,
                             std::int16_t yaw_offset,
                             std::int16_t tolerance);  // trampoline
void qv_game_actor_try_attack_player(std::uint16_t least_distance, std::uint16_t reach,
                                     std::int16_t yaw_offset, std::int16_t tolerance);
bool actor_swing_reaches_player(std::uint16_t slot, std::uint8_t definition_id,
                                std::uint16_t least_distance, std::uint16_t reach,
                                std::int16_t yaw_offset, std::int16_t tolerance);

constexpr int QV_BOSS_FLOOR = 5;
// Compared with the floor as well, because the same id can mean another creature where other
// definitions are loaded.
constexpr int QV_BOSS_DEFINITION = 7;
