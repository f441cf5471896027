// src/game/effects/effect_pool.h: the pool of 48 effect records beside the magic table, taking a free
// record, the pool pass, and one spawner per effect kind.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/actors/animation_cache.h"
#include "src/game/session/audio.h"
#include "src/game/session/game.h"
#include "src/game/items/magic.h"
#include "src/lib/console_types.h"

// Lays out the fixed pool of effects and what surrounds it. The type byte of a record tells both
// whether the slot is free and whom the effect hits; the kind picks its entry in the magic table.
// The pool pass makes one record current in effect_state, and the update works through that
// pointer. Sources and target players lie in separate arrays under the same index, outside the
// record, whose layout is fixed. Functions marked as trampolines have a qv_game_ counterpart, and
// the pool's own code calls the names without that prefix.
constexpr int QV_EFFECT_CAPACITY = 48;
// The first dimension of effect_player_shown_records; the floor's own received effects have an
// array of their own.
constexpr int QV_EFFECT_OTHER_PLAYERS = 3;

// Who an effect hits (bits 0 and 1) and whose it is (high nibble; a hit with the player's credit
// gives the player the experience).
enum QvEffectType : std::uint8_t {
  // Not the same as free: the pool pass steps a record of type 0, and a zeroed record has this
  // type.
  QV_EFFECT_TYPE_NONE = 0,
  // The targets are bits that add up: 1 and 2 make 3. The collision test reads them as type & 3,
  // whatever the high nibble holds.
  QV_EFFECT_COLLISION_TARGET_ACTORS = 1,
  QV_EFFECT_COLLISION_TARGET_PLAYER = 2,
  QV_EFFECT_COLLISION_TARGET_ACTORS_AND_PLAYER = 3,
  QV_EFFECT_COLLISION_TARGETS_MASK = 3,
  // effect_magic_power tests this bit alone. Type 17 targets actors and uses the player's magic;
  // type 1 targets the same actors with the fixed power 5.
  QV_EFFECT_USE_PLAYER_MAGIC = 16,
  QV_EFFECT_CLASS_20 = 32,
  // The same bit as QV_EFFECT_USE_PLAYER_MAGIC, so an effect with the player's magic also carries
  // the player's credit when its type is handed to actor_apply_damage.
  QV_ACTOR_DAMAGE_CREDIT_PLAYER = 16,
  QV_ACTOR_DAMAGE_CREDIT_MASK = 240,
  // Equal to the credit mask. Its low two bits are clear, so it names no collision target, but it
  // does contain the 16 bit.
  QV_EFFECT_FLOOR_DEFORM_TYPE = 240,
  // Compare for equality and before looking at the bits: 255 has all of them set and would pass
  // for an effect with both targets and the player's magic.
  QV_EFFECT_SLOT_FREE = 255,
};

// Two bytes wide, as the layout needs: branch_role lies at offset 78 and parent_effect_index at
// 80.
enum QvEffectGroundBranchRole : std::uint16_t {
  QV_EFFECT_GROUND_BRANCH_ROOT = 0,
  QV_EFFECT_GROUND_BRANCH_QUARTER_TURN = 1,
  QV_EFFECT_GROUND_BRANCH_THREE_QUARTER_TURN = 2,
  QV_EFFECT_GROUND_BRANCH_LEAF = 255,
};

// Any other value seeks the best creature in view.
enum QvEffectHomingMode : std::uint8_t {
  // The special modes sit at the top of the byte. A zeroed target_mode is therefore neither of
  // them and means seeking a creature.
  QV_EFFECT_HOMING_PLAYER = 254,
  QV_EFFECT_HOMING_WANDER = 255,
};

// Based on int and unscoped, so its values pass straight into the `sound` parameters of the
// spawners.
enum QvEffectSoundRequest : int {
  QV_EFFECT_SOUND_SILENT = 0,
  QV_EFFECT_SOUND_PLAY = 1,
};

// The variant of a spawn shows only in its render ids.
enum QvEffectVariant : int {
  // The enum is unscoped, so Normal and Alternate become plain names wherever this header is
  // included and clash with another global of that name.
  Normal = 0,
  Alternate = 1,
};

// The state of one floor sweep, stored inside the effect record that drives it. The spawner sets
// the numbers once, with progress at 0.
struct QvFloorDeformation {
  std::int16_t first_segment;
  std::int16_t segment_count;
  std::int16_t progress_per_update;
  std::int16_t cell_stagger;  // how far each further cell of a segment lags
  // The share of the way from a segment's start height to its end height: 2048 between 0 and 100
  // gives 50. With the stagger added, a single cell can fall outside the range, and the line
  // function clamps it.
  std::int16_t progress;      // 0 to 4096
  // Starts equal to sweep_updates, which keeps the full length beside it.
  std::uint16_t updates_remaining;
  std::uint16_t sweep_updates;  // the length of a rise or a fall
  // The fields before this end at 14; two bytes bring hold_countdown to 16, where a four-byte
  // integer is aligned. Written out, the gap is part of the layout.
  std::uint8_t padding[2];
  std::int32_t hold_countdown;  // updates the raised floor stays
};
// 16 bytes up to hold_countdown and 4 for it. The record places this struct at 96, so a change of
// size would move its end from 116.
static_assert(sizeof(QvFloorDeformation) == 20);

// The billboard sprite or model asset an effect is drawn with, by the effect's kind.
struct QvEffectRenderId {
  std::uint8_t value;
};

// One effect; the co-op floor snapshot copies the records byte for byte.
struct QvEffectRecord {
  // Look at this first. Freeing a record changes only the type, so the other fields of a free
  // record are left over from its last use.
  QvEffectType type;  // 255 free
  // Below QV_MAGIC_RECORD_COUNT it is the index into the magic table; from there on the effect has
  // no current magic.
  QvEffectKind kind;
  QvEffectRenderId base_render_id;  // the first picture of the effect's run
  QvEffectRenderId render_id;       // the picture drawn now
  QvAnimationClip animation_clip;   // 255 none
  // Five single bytes come before this; three more bring sound_played to offset 8.
  std::uint8_t padding_05[3];
  // QV_AUDIO_NOT_PLAYED allows a new sound. The swinging hazard puts it back when it passes the
  // bottom, the orbiting one when it is 5000 or more from the camera.
  QvAudioPlaybackResult sound_played;  // the ambient sound runs; not started twice
  std::uint8_t id;                     // owner id; the multiplier of hits on players
  // Its meaning depends on the kind. The swinging hazard swings at 0, finishes its swing at 1 and
  // rises from 10; the orbiting one orbits up to 1 and rises from 2.
  std::uint8_t phase;
  std::uint16_t animation_phase;
  // The suffix is not the offset: this field lies at 16.
  std::uint16_t unknown_0a;
  // Here the suffix is the offset in hexadecimal, 18. Two bytes bring position to 20.
  std::uint8_t padding_12[2];
  // World units: 2000 to a map cell, and y falls as the effect rises. For the swinging hazard this
  // is the pivot, not the tip that is tested for hits.
  VECTOR position;
  // The swinging hazard takes the plane of its swing from vy and writes its new pitch to vx at
  // each step.
  SVECTOR rotation;  // vx pitch, vy yaw, vz spin
  std::uint16_t scale_x, scale_y, scale_z;
  std::uint16_t unknown_2a;
  SVECTOR direction;  // the step added each update; homing: the wanted pitch and yaw
  // Fills offsets 60 to 71, so frames_remaining lands at 72.
  std::uint8_t reserved_3c[12];
  std::uint16_t frames_remaining;
  std::uint16_t pulse_base_scale;
  std::uint16_t generations_remaining;
  QvEffectGroundBranchRole branch_role;
  // An index instead of a pointer keeps its meaning when the record's bytes are copied to another
  // machine. 0 to 47 fits in a byte.
  std::uint8_t parent_effect_index;  // ground trail: the record it belongs to
  QvEffectHomingMode target_mode;
  // Changes by 10 an update towards the bottom and changes sign when the hazard touches something.
  std::int16_t pitch_velocity;       // swinging hazard
  // 4096 to a full turn. The update adds 64 and wraps with a mask, so the value stays from 0 to
  // 4095.
  std::uint16_t orbit_angle;         // orbiting projectile
  // A 16-bit part cannot hold a map coordinate up to 199999, but 199999 / 256 is 781. The price is
  // coarseness: x 5000 is stored as 19 and comes back as 4864.
  SVECTOR orbit_center;              // x / 256, y, z / 256
  // The centre ends at 94; two bytes bring floor_deformation to 96.
  std::uint8_t padding_5e[2];
  QvFloorDeformation floor_deformation;
  // The floor deformation ends at 116; four bytes make up the 120 of the record.
  std::uint8_t padding_74[4];
};
// Both ends of a co-op copy must agree on this size and on the offsets below. A new field has to
// come out of the padding or change the format for both.
static_assert(sizeof(QvEffectRecord) == 120);
static_assert(offsetof(QvEffectRecord, sound_played) == 8);
static_assert(offsetof(QvEffectRecord, id) == 12);
static_assert(offsetof(QvEffectRecord, animation_phase) == 14);
static_assert(offsetof(QvEffectRecord, unknown_0a) == 16);
static_assert(offsetof(QvEffectRecord, position) == 20);
static_assert(offsetof(QvEffectRecord, rotation) == 36);
static_assert(offsetof(QvEffectRecord, scale_x) == 44);
static_assert(offsetof(QvEffectRecord, unknown_2a) == 50);
static_assert(offsetof(QvEffectRecord, direction) == 52);
static_assert(offsetof(QvEffectRecord, frames_remaining) == 72);
static_assert(offsetof(QvEffectRecord, branch_role) == 78);
static_assert(offsetof(QvEffectRecord, parent_effect_index) == 80);
static_assert(offsetof(QvEffectRecord, pitch_velocity) == 82);
static_assert(offsetof(QvEffectRecord, orbit_angle) == 84);
static_assert(offsetof(QvEffectRecord, orbit_center) == 86);
static_assert(offsetof(QvEffectRecord, floor_deformation) == 96);

// The magic table and the records lie in one block, with two pointers behind them.
// effect_pool_set_current sets the pointers as a pair; setting one by hand would leave the magic
// of another record.
struct QvEffectState {
  QvMagicTable magic;
  QvEffectRecord records[QV_EFFECT_CAPACITY];
  // Check for null before use, as the hazards do by falling back on an empty record.
  QvMagicRecord* current_magic;    // of the record being updated; null for kinds 24 and above
  // effect_map_collision takes its targets from this record, so it must be set before a test. The
  // pool pass does not clear it, and afterwards it still points at the last record stepped.
  QvEffectRecord* current_record;  // the record being updated
};
// 480 for the magic table, 48 times 120 for the records and two pointers of 8 bytes: 480 + 5760 +
// 16. The check therefore holds only where pointers have 8 bytes.
static_assert(sizeof(QvEffectState) == 6256);
static_assert(offsetof(QvEffectState, records) == 480);
static_assert(offsetof(QvEffectState, current_magic) == 6240);

extern QvEffectState effect_state;
// Written by effect_pool_find_free from effect_spawn_source and loaded back there before the
// record's step, so that its own spawns carry the same source.
extern QvEffectSource effect_sources[QV_EFFECT_CAPACITY];  // who spawned each record when it was taken
extern std::uint32_t effect_target_players[QV_EFFECT_CAPACITY];  // not reset with the module
// The effects received from co-op peers: the floor's and up to three other players'.
extern QvEffectRecord effect_shown_records[QV_EFFECT_CAPACITY];
// The first index is the other player, the second the record.
extern QvEffectRecord effect_player_shown_records[QV_EFFECT_OTHER_PLAYERS][QV_EFFECT_CAPACITY];

// Needs a pointer into effect_state.records. Null and the shown records, which are separate
// arrays, give -1.
int effect_pool_index_of(const QvEffectRecord* record);  // 0 to 47, or -1

// Puts `effect_state` and the shown records back to their values at load.
void effect_pool_reset_module_state();
// Marks all 48 records free; nothing else is cleared.
void effect_pool_reset();  // trampoline
void qv_game_effect_pool_reset();
// Advances every running record by one step.
void effect_pool_update();  // trampoline
// Sets the current record, magic and spawn source itself for each step, and leaves
// effect_spawn_source at QvEffectSource::Other.
void qv_game_effect_pool_update();
// The lowest free record (its source byte set), or null when all 48 run.
QvEffectRecord* effect_pool_find_free();  // trampoline
// The record still holds the fields of its former use, so a spawner must write each field that its
// kind reads.
QvEffectRecord* qv_game_effect_pool_find_free();
void effect_pool_set_current(QvEffectRecord* record);  // trampoline
// Null is allowed and clears both pointers; a kind outside the magic table clears only the magic.
void qv_game_effect_pool_set_current(QvEffectRecord* record);
// The record now sweeping the floor, or null when all 48 run.
QvEffectRecord* effect_pool_spawn_floor_deformation(std::int16_t first_segment, std::int16_t segment_count,
                                                    std::int16_t progress_per_update, std::int16_t cell_stagger,
                                                    std::uint16_t sweep_updates, int hold_countdown);  // trampoline
// The numbers are stored as given, without a range check. Position, rotation and the other general
// fields keep their old values, since just the deformation, type, kind, render ids and phase are
// set.
QvEffectRecord* qv_game_effect_pool_spawn_floor_deformation(std::int16_t first_segment,
                                                 std::int16_t segment_count,
                                                 std::int16_t progress_per_update,
                                                 std::int16_t cell_stagger,
                                                 std::uint16_t sweep_updates, int hold_countdown);

// The spawners (effect_spawn.cpp): each returns its record, or null when the pool is full.
// `type` is a QvEffectType, `variant` a QvEffectVariant, `sound` a QvEffectSoundRequest.
QvEffectRecord* effect_spawn_fire_ball(std::uint8_t owner, QvEffectType type,
                                       const VECTOR& position,
                                       const SVECTOR& direction);  // trampoline
// As for the other spawners, `type` must not be QV_EFFECT_SLOT_FREE: the pool takes a record with
// that value for an empty slot.
QvEffectRecord* qv_game_effect_spawn_fire_ball(std::uint8_t owner, QvEffectType type,
                                               const VECTOR& position, const SVECTOR& direction);
QvEffectRecord* effect_spawn_wind_cutter(std::uint8_t owner, QvEffectType type,
                                         const VECTOR& position, const SVECTOR& direction,
                                         int sound);  // trampoline
QvEffectRecord* qv_game_effect_spawn_wind_cutter(std::uint8_t owner, QvEffectType type,
                                                 const VECTOR& position, const SVECTOR& direction,
                                                 int sound);
QvEffectRecord* effect_spawn_lightning_bolt(std::uint8_t owner, QvEffectType type,
                                            const VECTOR& position, const SVECTOR& direction,
                                            int variant, int count, int sound);  // trampoline
// `variant`, `count` and `sound` are all plain int, so the compiler accepts them in the wrong
// order.
QvEffectRecord* qv_game_effect_spawn_lightning_bolt(std::uint8_t owner, QvEffectType type,
                                                    const VECTOR& position,
                                                    const SVECTOR& direction, int variant,
                                                    int count, int sound);
QvEffectRecord* effect_spawn_lightning_impact(std::uint8_t owner, QvEffectType type,
                                              const VECTOR& position, const SVECTOR& direction,
                                              int variant);  // trampoline
QvEffectRecord* qv_game_effect_spawn_lightning_impact(std::uint8_t owner, QvEffectType type,
                                                      const VECTOR& position,
                                                      const SVECTOR& direction, int variant);
QvEffectRecord* effect_spawn_lightning_radial_blast(std::uint8_t owner, QvEffectType type,
                                                    const VECTOR& position,
                                                    const SVECTOR& direction,
                                                    int variant);  // trampoline
QvEffectRecord* qv_game_effect_spawn_lightning_radial_blast(std::uint8_t owner, QvEffectType type,
                                                            const VECTOR& position,
                                                            const SVECTOR& direction, int variant);
QvEffectRecord* effect_spawn_fire_wall(std::uint8_t owner, QvEffectType type,
                                       const VECTOR& position, const SVECTOR& direction,
                                       std::uint16_t role);  // trampoline
// `role` is a plain 16-bit number. A QvEffectGroundBranchRole converts to it by itself; the way
// back needs a cast.
QvEffectRecord* qv_game_effect_spawn_fire_wall(std::uint8_t owner, QvEffectType type,
                                               const VECTOR& position, const SVECTOR& direction,
                                               std::uint16_t role);
QvEffectRecord* effect_spawn_ground_branch_visual(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position,
                                                  const SVECTOR& direction);  // trampoline
QvEffectRecord* qv_game_effect_spawn_ground_branch_visual(std::uint8_t owner, QvEffectType type,
                                                          const VECTOR& position,
                                                          const SVECTOR& direction);
QvEffectRecord* effect_spawn_actor_spawner(std::uint8_t owner, QvEffectType type,
                                           const VECTOR& position, const SVECTOR& direction,
                                           int count);  // trampoline
QvEffectRecord* qv_game_effect_spawn_actor_spawner(std::uint8_t owner, QvEffectType type,
                                                   const VECTOR& position, const SVECTOR& direction,
                                                   int count);
QvEffectRecord* effect_spawn_scatter_projectile(std::uint8_t owner, QvEffectType type,
                                                const VECTOR& position, const SVECTOR& direction,
                                                int generations, int frames,
                                                int scale);  // trampoline
// Three int values in a row, so mind the order. The record's counters for generations and frames
// and its scales are unsigned 16-bit fields, with room up to 65535.
QvEffectRecord* qv_game_effect_spawn_scatter_projectile(std::uint8_t owner, QvEffectType type,
                                                        const VECTOR& position,
                                                        const SVECTOR& direction, int generations,
                                                        int frames, int scale);
QvEffectRecord* effect_spawn_darkness_projectile(std::uint8_t owner, QvEffectType type,
                                                 const VECTOR& position,
                                                 const SVECTOR& direction);  // trampoline
QvEffectRecord* qv_game_effect_spawn_darkness_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction);
QvEffectRecord* effect_spawn_curse_projectile(std::uint8_t owner, QvEffectType type,
                                              const VECTOR& position,
                                              const SVECTOR& direction);  // trampoline
QvEffectRecord* qv_game_effect_spawn_curse_projectile(std::uint8_t owner, QvEffectType type,
                                                      const VECTOR& position,
                                                      const SVECTOR& direction);
QvEffectRecord* effect_spawn_emerging_projectile(std::uint8_t owner, QvEffectType type,
                                                 const VECTOR& position,
                                                 const SVECTOR& direction);  // trampoline
QvEffectRecord* qv_game_effect_spawn_emerging_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction);
QvEffectRecord* effect_spawn_map_emitter_projectile(std::uint8_t owner, QvEffectType type,
                                                    const VECTOR& position,
                                                    const SVECTOR& direction,
                                                    const SVECTOR& rotation);  // trampoline
// `direction` comes before `rotation`, and both are SVECTOR, so a swap compiles without a word.
// The same holds for the other spawners that take both.
QvEffectRecord* qv_game_effect_spawn_map_emitter_projectile(std::uint8_t owner, QvEffectType type,
                                                            const VECTOR& position,
                                                            const SVECTOR& direction,
                                                            const SVECTOR& rotation);
QvEffectRecord* effect_spawn_map_switch(std::uint8_t owner, QvEffectType type,
                                        const VECTOR& position, const SVECTOR& direction,
                                        const SVECTOR& rotation);  // trampoline
QvEffectRecord* qv_game_effect_spawn_map_switch(std::uint8_t owner, QvEffectType type,
                                                const VECTOR& position, const SVECTOR& direction,
                                                const SVECTOR& rotation);
QvEffectRecord* effect_spawn_light_needle(std::uint8_t owner, QvEffectType type,
                                          const VECTOR& position, const SVECTOR& direction,
                                          const SVECTOR& rotation, int sound);  // trampoline
QvEffectRecord* qv_game_effect_spawn_light_needle(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction,
                                                  const SVECTOR& rotation, int sound);
QvEffectRecord* effect_spawn_physical_projectile(std::uint8_t owner, QvEffectType type,
                                                 const VECTOR& position, const SVECTOR& direction,
                                                 const SVECTOR& rotation, int sound);  // trampoline
QvEffectRecord* qv_game_effect_spawn_physical_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction,
                                                         const SVECTOR& rotation, int sound);
QvEffectRecord* effect_spawn_swinging_hazard_short(std::uint8_t owner, QvEffectType type,
                                                   const VECTOR& position, const SVECTOR& direction,
                                                   const SVECTOR& rotation);  // trampoline
// The swing's update reads its plane from the record's rotation.vy and its pitch from rotation.vx.
// A pitch of 600 is beyond the limit and becomes 502 in the first step.
QvEffectRecord* qv_game_effect_spawn_swinging_hazard_short(std::uint8_t owner, QvEffectType type,
                                                           const VECTOR& position,
                                                           const SVECTOR& direction,
                                                           const SVECTOR& rotation);
QvEffectRecord* effect_spawn_swinging_hazard_long(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction,
                                                  const SVECTOR& rotation);  // trampoline
// To stop a swinging record, set its phase to 1: it goes on to the bottom, takes phase 10 there
// and then rises.
QvEffectRecord* qv_game_effect_spawn_swinging_hazard_long(std::uint8_t owner, QvEffectType type,
                                                          const VECTOR& position,
                                                          const SVECTOR& direction,
                                                          const SVECTOR& rotation);
QvEffectRecord* effect_spawn_orbiting_projectile(std::uint8_t owner, QvEffectType type,
                                                 const VECTOR& position,
                                                 const SVECTOR& direction);  // trampoline
// The update works out the position anew from orbit_center at each step, so moving the hazard
// means changing the centre. A phase of 2 or more ends the orbit at once, wherever it is.
QvEffectRecord* qv_game_effect_spawn_orbiting_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction);
QvEffectRecord* effect_spawn_moonlight_projectile(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction,
                                                  const SVECTOR& rotation);  // trampoline
QvEffectRecord* qv_game_effect_spawn_moonlight_projectile(std::uint8_t owner, QvEffectType type,
                                                          const VECTOR& position,
                                                          const SVECTOR& direction,
                                                          const SVECTOR& rotation);
QvEffectRecord* effect_spawn_radial_blast(std::uint8_t owner, QvEffectType type,
                                          const VECTOR& position, const SVECTOR& direction,
                                          int variant, int sound);  // trampoline
QvEffectRecord* qv_game_effect_spawn_radial_blast(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction,
                                                  int variant, int sound);
QvEffectRecord* effect_spawn_homing_projectile(std::uint8_t owner, QvEffectType type,
                                               const VECTOR& position, const SVECTOR& direction,
                                               int variant, const SVECTOR& rotation,
                                               std::uint8_t mode, int sound);  // trampoline
// `mode` takes a QvEffectHomingMode: 254 for the player, 255 for wandering, any other value for a
// creature. Unlike in the other spawners with a variant, a rotation stands between `variant` and
// what follows.
QvEffectRecord* qv_game_effect_spawn_homing_projectile(std::uint8_t owner, QvEffectType type,
                                                       const VECTOR& position,
                                                       const SVECTOR& direction, int variant,
                                                       const SVECTOR& rotation, std::uint8_t mode,
                                                       int sound);
QvEffectRecord* effect_spawn_warp_shimmer(std::uint8_t owner, QvEffectType type,
                                          const VECTOR& position,
                                          const SVECTOR& direction);  // trampoline
QvEffectRecord* qv_game_effect_spawn_warp_shimmer(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction);
// Not hookable: a ground trail belonging to record `parent_index`.
QvEffectRecord* effect_spawn_ground_trail(std::uint8_t owner, std::uint8_t type,
                                          const VECTOR& position, const SVECTOR& direction,
                                          std::uint8_t parent_index);
