// src/game/player/player.h: the player's record, movement, position, stats, damage, experience and death.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/actors/actor_pool.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/object_id.h"
#include "src/game/player/player_status.h"
#include "src/lib/console_types.h"

// Defines the record that the player's movement, combat, magic and death code share, and declares
// the functions that work on it. The position fields follow one another: map_cell comes from the x
// and z of camera_position, foot_height from the floor of that cell, and the camera's y from
// foot_height and the bob. Size and offset checks pin the layout, so a change to a field can stop
// the build. Many functions come as a pair, a plain name for callers and a qv_game_ name for the
// game's own body.
struct QvWeaponRecord;
struct QvArmorRecord;
struct QvAnimationCacheRecord;
namespace qv {
// Declared only by name, which is enough for the pointer parameter below and keeps the online
// headers out of this one.
struct OnlinePlayer;
}

// The fixed 32-bit type lets the field carry numbers beyond the names listed here.
enum QvFloorId : std::int32_t {
  QV_FLOOR_1 = 1,
  QV_FLOOR_2 = 2,
  QV_FLOOR_3 = 3,
  QV_FLOOR_4 = 4,
  QV_FLOOR_5 = 5,
  QV_FLOOR_FORCE_RELOAD = 255,
};

enum QvMapVariant : std::uint8_t {
  QV_MAP_VARIANT_DEFAULT = 0,
  QV_FLOOR5_ENTRY_VARIANT = 1,
  QV_MAP_VARIANT_2 = 2,
  QV_FLOOR5_ALTERNATE_MUSIC_VARIANT = 3,
};
enum QvWeaponAttackCharge : std::uint8_t {
  QV_WEAPON_ATTACK_NORMAL_CHARGE = 0,
  QV_WEAPON_ATTACK_FULL_CHARGE = 1,
};
// Four bytes wide, so the four options take 16 bytes in the record; changing the type would shift
// the fields after them.
enum QvPlayerOption : std::int32_t {
  QV_PLAYER_OPTION_OFF = 0,
  QV_PLAYER_OPTION_ON = 1,
};
enum QvPlayerUpdateState : std::uint8_t {
  QV_PLAYER_UPDATE_NORMAL = 0,
  QV_PLAYER_DAMAGE_FRAME_FIRST = 1,
  QV_PLAYER_DAMAGE_FRAME_2 = 2,
  QV_PLAYER_DAMAGE_FRAME_3 = 3,
  QV_PLAYER_DAMAGE_FRAME_4 = 4,
  QV_PLAYER_DAMAGE_FRAME_5 = 5,
  QV_PLAYER_DAMAGE_FRAME_6 = 6,
  QV_PLAYER_DAMAGE_FRAME_7 = 7,
  QV_PLAYER_DAMAGE_FRAME_END = 8,
  QV_PLAYER_UPDATE_RECOVERY_FADE = 254,
  QV_PLAYER_UPDATE_DYING = 255,
};
// A grounded player goes to STEP_UP when the cell's floor is above the feet and to FALLING when it
// is below; both return to GROUNDED once the feet are set on the floor.
enum QvPlayerVerticalState : std::uint8_t {
  QV_PLAYER_VERTICAL_GROUNDED = 0,
  QV_PLAYER_VERTICAL_FALLING = 16,
  QV_PLAYER_VERTICAL_STEP_UP = 32,
};


// The two bytes are followed by two of padding, so that the floors are aligned and the size is 12.
struct QvPlayerProgressState {
  std::uint8_t level;
  std::uint8_t unknown_01;
  QvFloorId current_floor;
  QvFloorId highest_floor;
};

struct QvPlayerVitals {
  // Unsigned 16 bits: a subtraction has to be bounded before it is stored, since 3 - 5 would be
  // kept as 65534.
  std::uint16_t maximum_hp, current_hp, maximum_mp, current_mp;
};

struct QvPlayerAttackChargeState {
  std::uint16_t current;    // 0 to 5000, the charge building up
  std::uint16_t committed;  // the charge of the running swing
};

// The row comes first, so an initializer is written {z / 2000, x / 2000}. The bytes can hold more
// than the map's 0 to 99, which is why readers clamp or test them.
struct QvMapCellCoordinates {
  std::uint8_t z;  // row
  std::uint8_t x;  // column
};

struct QvPlayerMotionState {
  std::int16_t strafe_velocity;
  std::int16_t forward_velocity;
  // Drives the bob's pace, and from 181 up it also selects the faster climb onto a step.
  std::uint16_t movement_speed;
  std::int16_t yaw_step;
  std::int16_t pitch_step;
  // Must name the cell that camera_position lies in; horizontal moves start their wall tests from
  // it. Clearing the motion does not touch it.
  QvMapCellCoordinates map_cell;
};

// The order and width of the fields are fixed by the checks below. The unknown fields hold their
// places and must stay, even where nothing reads them.
struct QvPlayerState {
  std::int32_t experience;  // at most 99999
  std::int32_t next_level_experience;
  QvPlayerProgressState progress_state;
  QvMapVariant map_variant;
  QvActorSpawnPermission allow_near_actor_spawn;
  std::uint8_t weapon_charge_delay;
  std::uint8_t unknown_0f;
  QvPlayerVitals vitals;
  QvPlayerAttackChargeState attack_charge_state;
  std::uint16_t magic_charge;
  std::uint16_t physical_power_training;
  std::uint16_t magic_training;
  std::uint16_t base_physical_power;
  std::uint16_t base_magic;
  std::uint16_t physical_power;
  std::uint16_t magic;
  // May take at most two bytes: the fields before it end at 50, and gold is checked to start at
  // 52.
  QvPlayerStatusFlags status_effect_flags;
  std::uint32_t gold;
  std::uint16_t cutting_attack, striking_attack, piercing_attack, holy_attack, fire_attack;
  std::uint8_t unknown_3a[2];
  std::uint16_t cutting_defense, striking_defense, piercing_defense, poison_resistance, magic_defense,
      fire_defense;
  std::int16_t curse_timer, darkness_timer, poison_timer, slowed_timer, fire_defense_timer,
      illusion_staff_timer;
  std::uint8_t unknown_54[4];
  std::uint32_t equipment_effect_ticks;
  QvEffectKind selected_magic_id;
  std::uint8_t unknown_5d[3];
  QvMagicRecord* selected_magic_record;
  QvObjectId equipped_weapon_id;
  std::uint8_t unknown_65[3];
  QvWeaponRecord* equipped_weapon_record;
  // Set by the session start from the memory arena, so the record points to this memory and does
  // not contain it.
  std::uint8_t* weapon_model_buffer;  // runtime only, never saved
  std::int16_t weapon_attack_phase;   // -1 when no swing runs
  std::uint8_t unknown_72[2];
  QvAnimationCacheRecord* weapon_animation_cache;  // runtime only, never saved
  std::uint8_t weapon_magic_shots_remaining;
  std::uint8_t weapon_magic_delay;
  QvWeaponAttackCharge weapon_attack_fully_charged;
  std::uint8_t unknown_7b[1];
  QvArmorRecord* equipped_head_armor_record;
  QvArmorRecord* equipped_body_armor_record;
  QvArmorRecord* equipped_shield_record;
  QvArmorRecord* equipped_arm_armor_record;
  QvArmorRecord* equipped_leg_armor_record;
  // The vertical update reads the leg armor's id to decide whether the player hovers over a
  // bottomless pit.
  QvObjectId equipped_head_armor_id, equipped_body_armor_id, equipped_shield_id,
      equipped_arm_armor_id, equipped_leg_armor_id, equipped_accessory_id;
  QvPlayerOption audio_effects_enabled;
  QvPlayerOption audio_music_enabled;
  QvPlayerOption hud_gauges_enabled;
  QvPlayerOption compass_enabled;  // its low byte counts
  // Added to camera_rotation when the transform snapshot is made, and kept apart so that it never
  // builds up in the real heading.
  SVECTOR view_rotation_offset;
  QvPlayerUpdateState update_state;
  std::uint8_t unknown_a3;
  // Its x and z are also the player's own position. The y is derived, so a change of height
  // belongs in foot_height, or the next vertical update overwrites it.
  VECTOR camera_position;  // x, foot height + bob - 1500, z
  // World y grows downward: a floor 500 up has foot height -500.
  std::int32_t foot_height;
  SVECTOR camera_rotation;  // pitch, yaw, roll
  QvPlayerMotionState motion_state;
  QvMapCellCoordinates previous_map_cell;  // 255, 255 when none
  std::uint8_t unknown_ce[6];
  std::int16_t view_bob_offset;  // -64 to 64
  // From 0 to 4095, one full swing of the bob.
  std::uint16_t view_bob_phase;
  std::uint16_t death_camera_pitch_step;
  std::int16_t death_visual_blend;
  std::int16_t vertical_velocity;  // positive downward
  QvPlayerVerticalState vertical_state;
  std::uint8_t unknown_df[1];
};
static_assert(sizeof(QvPlayerProgressState) == 12);
static_assert(sizeof(QvPlayerMotionState) == 12);
static_assert(offsetof(QvPlayerState, vitals) == 24);
static_assert(offsetof(QvPlayerState, gold) == 52);
static_assert(offsetof(QvPlayerState, selected_magic_record) == 104);
// Four pointers lie between offset 104 and this one; the value holds only with 8-byte pointers and
// their padding.
static_assert(offsetof(QvPlayerState, equipped_head_armor_record) == 160);
static_assert(offsetof(QvPlayerState, camera_position) == 236);
static_assert(offsetof(QvPlayerState, motion_state) == 264);
// The fields end at exactly 296, a multiple of 8, so there is no padding at the end.
static_assert(sizeof(QvPlayerState) == 296);

extern QvPlayerState player_state;

enum QvPlayerSound : std::uint8_t {
  QV_PLAYER_SOUND_SWING = 0,
  QV_PLAYER_SOUND_DEATH = 1,
  QV_PLAYER_SOUND_LEVEL_UP = 2,
  // Not a sound but the size of player_sound_refs; new sounds go before it.
  QV_PLAYER_SOUND_COUNT = 3,
};
extern SoundRef player_sound_refs[QV_PLAYER_SOUND_COUNT];
// The picture's colours and fog when the player died, for the death's fade.
extern MATRIX player_death_saved_color_matrix;
extern std::int32_t player_death_saved_fog_near;
// Put back by player_core_reset_module_state. The snapshot function writes to the pointers it is
// given, not to these by itself.
extern VECTOR player_position_snapshot;
extern SVECTOR player_rotation_snapshot;

// One row of the level growth table; row 0 gives level 1, row L the values on leaving level L.
struct QvPlayerLevelGrowth {
  std::uint16_t maximum_hp;
  std::uint16_t maximum_mp;
  std::uint16_t physical_power_step;
  std::uint16_t magic_step;
  std::uint32_t experience_threshold;
};
static_assert(sizeof(QvPlayerLevelGrowth) == 12);
// With row L used on leaving level L, the last row, 39, serves the step from level 39 to 40.
constexpr int QV_PLAYER_LEVEL_GROWTH_ROWS = 40;
extern QvPlayerLevelGrowth player_level_growth_table[QV_PLAYER_LEVEL_GROWTH_ROWS];

// Limits the list of other players, and also sizes the local array used to look up an id.
constexpr int QV_OTHER_PLAYER_CAPACITY = 3;

// Another player of an online room on the current floor.
struct QvOtherPlayer {
  // A lookup past the end of the list answers 0, so an id of 0 cannot be told from no player.
  std::uint32_t id;
  VECTOR camera_position;  // x, foot - 1500, z
  std::int32_t foot_height;
};

// Covers the record, the two snapshots and the level growth table; the death code has its own
// reset below.
void player_core_reset_module_state();
void player_death_reset_module_state();

// Movement and position.
int player_move_horizontal(std::int32_t angle, std::int32_t distance);  // trampoline
// The game's code calls the plain name, as the sync does for clearing the motion. Calling the
// qv_game_ body directly goes past the trampoline.
int qv_game_player_move_horizontal(std::int32_t angle, std::int32_t distance);
void player_update_vertical_motion();  // trampoline
void qv_game_player_update_vertical_motion();
void player_update_view_bob();  // trampoline
void qv_game_player_update_view_bob();
void player_sync_position_to_map();  // trampoline
// Call this after writing camera_position directly. It brings x and z into 0 to 199999, then sets
// map_cell, foot height and camera height from them.
void qv_game_player_sync_position_to_map();
void player_clear_motion();  // trampoline
void qv_game_player_clear_motion();
QvMapAttribute player_current_map_attribute();  // trampoline
QvMapAttribute qv_game_player_current_map_attribute();
// Gives the feet's height, where camera_position would give the eye's.
void player_get_floor_position(VECTOR& out);

// The distance to the point, or -1 when it is out of reach; y 65535 skips the vertical test.
int player_distance_to_point(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
                             std::int32_t height);  // trampoline
// 0 is a real distance, at the point itself, so callers have to compare with -1 and not test for
// zero.
int qv_game_player_distance_to_point(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
                                     std::int32_t height);
int player_other_distance_to_point(const QvOtherPlayer& other, std::int32_t x, std::int32_t y,
                                   std::int32_t z, std::int32_t range, std::int32_t height);  // trampoline
int qv_game_player_other_distance_to_point(const QvOtherPlayer& other, std::int32_t x, std::int32_t y,
                                           std::int32_t z, std::int32_t range, std::int32_t height);
// facing belongs to the point, not to the player: the answer is whether the player stands within
// half_angle to either side of it. Heights are ignored.
int player_distance_to_point_in_cone(const VECTOR* point, int facing, int range, int half_angle);
// Writes up to `capacity` players; returns how many.
int player_others_on_floor(QvOtherPlayer* out, int capacity);
// The players of a room's report in world units, those off the map left out; returns how many.
int player_others_from_room(const qv::OnlinePlayer* room, int count, QvOtherPlayer* out, int capacity);
std::uint32_t player_other_id(std::uint64_t index);  // trampoline
// The list is built again for each call, so an index only fits the room as it is at that moment.
std::uint32_t qv_game_player_other_id(std::uint64_t index);
void player_update_transform_snapshot(VECTOR* position, SVECTOR* rotation);
void game_initialize_session();  // trampoline
void qv_game_game_initialize_session();
void game_state_start_new();  // trampoline
void qv_game_game_state_start_new();

// Stats, damage, experience and death.
void player_compute_combat_stats(QvPlayerState& s);
// Works on the record it is handed, while the recalculation below takes no argument.
void player_recalculate_combat_stats();  // trampoline
void qv_game_player_recalculate_combat_stats();
void player_increment_physical_power_training();  // trampoline
void qv_game_player_increment_physical_power_training();
void player_increment_magic_training();  // trampoline
void qv_game_player_increment_magic_training();
void player_add_experience(std::int16_t amount);  // trampoline
// A single call can carry at most 32767, the limit of the signed 16-bit amount.
void qv_game_player_add_experience(std::int16_t amount);
std::int32_t player_calculate_damage_component(std::int32_t power, std::int32_t defense,
                                               std::int32_t attack);  // trampoline
std::int32_t qv_game_player_calculate_damage_component(std::int32_t power, std::int32_t defense,
                                                       std::int32_t attack);
void player_apply_damage(std::uint16_t cutting, std::uint16_t striking, std::uint16_t piercing,
                         QvPlayerStatusFlags status, std::uint16_t magic, std::uint16_t fire,
                         std::uint16_t scale, std::uint16_t multiplier);  // trampoline
// The status flags stand between the piercing and magic amounts; as the amounts share one type, a
// swapped pair would compile unnoticed.
void qv_game_player_apply_damage(std::uint16_t cutting, std::uint16_t striking, std::uint16_t piercing,
                                 QvPlayerStatusFlags status, std::uint16_t magic, std::uint16_t fire,
                                 std::uint16_t scale, std::uint16_t multiplier);
// Takes no status flags, so its amounts do not line up with those of player_apply_damage.
void player_apply_radial_damage(const VECTOR* centre, std::uint32_t radius, std::uint16_t falloff,
                                std::uint16_t cutting, std::uint16_t striking, std::uint16_t piercing,
                                std::uint16_t magic, std::uint16_t fire, std::uint16_t scale,
                                std::uint16_t multiplier);
void player_adjust_hp(std::int32_t delta);  // trampoline
// The change is signed and 32 bits wide, while the stored points are unsigned and 16 bits wide.
void qv_game_player_adjust_hp(std::int32_t delta);
void player_adjust_mp(std::int32_t delta);  // trampoline
void qv_game_player_adjust_mp(std::int32_t delta);
void player_select_magic(std::uint8_t kind);  // trampoline
void qv_game_player_select_magic(std::uint8_t kind);
void player_apply_fire_defense_boost();  // trampoline
void qv_game_player_apply_fire_defense_boost();
void player_death_begin();  // trampoline
void qv_game_player_death_begin();
void player_death_restart();  // trampoline; at the end of the dying sequence
void qv_game_player_death_restart();
// The dying sequence and the fade back, one step per player update.
void player_death_update();  // trampoline
// Meant to be called once per player update, since each call makes a single step of the sequence.
void qv_game_player_death_update();
void player_death_update_reverse_fade();  // trampoline
void qv_game_player_death_update_reverse_fade();
// The death's darkening at a level from 0 (the given colours) to 4096 (dark).
void player_death_apply_visual_fade(const MATRIX* color_matrix, std::int32_t level);
void game_state_initialize();  // trampoline
// Both the session start and a new game call this through the plain name, after they have set the
// starting position.
void qv_game_game_state_initialize();
