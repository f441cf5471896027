// src/game/effects/effect_spawn.cpp: one spawner per effect kind: each takes the lowest free record, fills
// it and plays the kind's launch sound.
#include "src/game/effects/effect_pool.h"

#include "src/game/player/player.h"
#include "src/lib/fixed_math.h"

namespace {
// wide_sound passes these two distances in this order, so lightning, moonlight and blast sounds
// use them in place of the default range.
constexpr int WIDE_AUDIBLE_RANGE = 20000;
constexpr int WIDE_FALLOFF_RANGE = 60000;

// The part of a record that differs between spawners. The three bytes are cast to their enum or
// wrapper types in take, so the braces in each spawner must keep the order kind, render id, clip.
struct Look {
  std::uint8_t kind;
  std::uint8_t render_id;
  std::uint8_t clip;
};

// The fields every spawner sets; rotation 0 and scale 1.0 unless the spawner changes them.
QvEffectRecord* take(std::uint8_t owner, std::uint8_t type, const VECTOR& position,
                     const SVECTOR& direction, Look look, bool keep_rotation = false) {
  // A full pool gives null, and each spawner must test for that before it touches the record.
  // Counters such as frames_remaining, generations_remaining and pitch_velocity are not set here,
  // so a spawner whose update step reads one has to fill it.
  QvEffectRecord* r = effect_pool_find_free();
  if (r == nullptr) return nullptr;
  // The type doubles as the in-use mark: the update code frees a record by writing
  // QV_EFFECT_SLOT_FREE to this same field.
  r->type = static_cast<QvEffectType>(type);
  r->kind = static_cast<QvEffectKind>(look.kind);
  r->position = position;
  r->direction = direction;
  r->phase = 0;
  r->id = owner;
  r->animation_phase = 0;
  r->sound_played = QV_AUDIO_NOT_PLAYED;
  r->scale_x = r->scale_y = r->scale_z = 4096;
  // The base id stays fixed while render_id may be animated away from it. The update code also
  // compares the base with a spawner's normal or alternate id to learn which variant it is
  // stepping, so changing an id here means changing that test too.
  r->base_render_id = r->render_id = QvEffectRenderId{look.render_id};
  r->animation_clip = static_cast<QvAnimationClip>(look.clip);
  if (!keep_rotation) r->rotation = SVECTOR{};
  return r;
}

// Any value other than Alternate selects the normal id. For the lightning bolt, Alternate gives 17
// and everything else gives 6.
std::uint8_t by_variant(int variant, std::uint8_t normal, std::uint8_t alternate) {
  return variant == Alternate ? alternate : normal;
}

// Works on a copy, so the caller's rotation is untouched and yaw and roll pass through. The
// negation is done as an int and cut back to 16 bits: 300 becomes -300.
SVECTOR pitch_negated(const SVECTOR& rotation) {
  SVECTOR r = rotation;
  r.vx = static_cast<std::int16_t>(-r.vx);
  return r;
}

// Looks up the magic table by the kind given, not by the record's own kind. That lets one effect
// borrow another's sounds; kind must be a valid index into the entries.
const SoundRef& sound_of(int kind, int which) {
  return effect_state.magic.entries[kind].sounds[which];
}

// The sound is placed at the record's position, so a spawner that shifts the position must do so
// before calling this.
void launch_sound(const QvEffectRecord* r, int kind, int which) {
  audio_play_spatial_default_range(sound_of(kind, which), r->position, 127);
}

void wide_sound(const QvEffectRecord* r, int kind, int which) {
  audio_play_spatial_range(sound_of(kind, which), r->position, 127, WIDE_AUDIBLE_RANGE,
                           WIDE_FALLOFF_RANGE);
}

// Replaces the uniform 4096 that take wrote, so it has to run after take. 4096 is full size, 2048
// is half.
void set_scale(QvEffectRecord* r, std::uint16_t x, std::uint16_t y, std::uint16_t z) {
  r->scale_x = x;
  r->scale_y = y;
  r->scale_z = z;
}
}  // namespace

QvEffectRecord* qv_game_effect_spawn_fire_ball(std::uint8_t owner, QvEffectType type,
                                               const VECTOR& position, const SVECTOR& direction) {
  QvEffectRecord* r = take(owner, type, position, direction, {QV_MAGIC_FIRE_BALL, 0, 255});
  if (r != nullptr) launch_sound(r, QV_MAGIC_FIRE_BALL, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_wind_cutter(std::uint8_t owner, QvEffectType type,
                                                 const VECTOR& position, const SVECTOR& direction,
                                                 int sound) {
  QvEffectRecord* r = take(owner, type, position, direction, {QV_MAGIC_WIND_CUTTER, 5, 255});
  if (r == nullptr) return nullptr;
  // Angles count 4096 to a full turn, so this tilts the cutter by about 75 degrees. It must follow
  // take, which clears the rotation.
  r->rotation.vx = 850;
  if (sound == QV_EFFECT_SOUND_PLAY) launch_sound(r, QV_MAGIC_WIND_CUTTER, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_lightning_bolt(std::uint8_t owner, QvEffectType type,
                                                    const VECTOR& position,
                                                    const SVECTOR& direction, int variant,
                                                    int count, int sound) {
  // The id chosen here is read again when the bolt ends: a base id other than 6 makes the impact
  // use its alternate look as well.
  QvEffectRecord* r = take(owner, type, position, direction,
                           {QV_MAGIC_LIGHTNING_BOLT, by_variant(variant, 6, 17), 255});
  if (r == nullptr) return nullptr;
  // Number of flight steps before the bolt bursts by itself. The counter is lowered before it is
  // compared with zero, so count must be at least 1; with 1 the first unobstructed step already
  // starts the impact.
  r->frames_remaining = static_cast<std::uint16_t>(count);
  if (sound == QV_EFFECT_SOUND_PLAY) wide_sound(r, QV_MAGIC_LIGHTNING_BOLT, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_lightning_impact(std::uint8_t owner, QvEffectType type,
                                                      const VECTOR& position,
                                                      const SVECTOR& direction, int variant) {
  QvEffectRecord* r = take(owner, type, position, direction,
                           {QV_EFFECT_KIND_LIGHTNING_IMPACT, by_variant(variant, 11, 19), 255});
  // The impact borrows the second sound of the lightning bolt's entry, not one stored under its
  // own kind.
  if (r != nullptr) wide_sound(r, QV_MAGIC_LIGHTNING_BOLT, 1);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_lightning_radial_blast(std::uint8_t owner, QvEffectType type,
                                                            const VECTOR& position,
                                                            const SVECTOR& direction, int variant) {
  // Plays no sound of its own. Nothing is changed after take, so a null from a full pool can be
  // returned directly.
  return take(owner, type, position, direction,
              {QV_EFFECT_KIND_LIGHTNING_RADIAL_BLAST, by_variant(variant, 0, 15), 0});
}

QvEffectRecord* qv_game_effect_spawn_fire_wall(std::uint8_t owner, QvEffectType type,
                                               const VECTOR& position, const SVECTOR& direction,
                                               std::uint16_t role) {
  QvEffectRecord* r = take(owner, type, position, direction, {QV_MAGIC_FIRE_WALL, 1, 0});
  if (r == nullptr) return nullptr;
  // The wall starts with no height. Its update adds 256 in each of the first 16 phases, which
  // brings it to 16 * 256 = 4096, full height.
  set_scale(r, 4096, 0, 4096);
  // Delay before the wall spawns its neighbours. The update tests the value before lowering it, so
  // 6 counts through six steps and the branches appear on the seventh.
  r->frames_remaining = 6;
  // The role decides which further walls this one spawns and how long it burns, so a wrong role
  // changes the shape and the duration of the whole group.
  r->branch_role = static_cast<QvEffectGroundBranchRole>(role);
  // Leaves are silent, so a complete group of five walls starts this sound three times: for the
  // root and for its two direct branches. It is played without a position, unlike the other launch
  // sounds.
  if (role != QV_EFFECT_GROUND_BRANCH_LEAF)
    sound_ref_play(audio_playback(), sound_of(QV_MAGIC_FIRE_WALL, 0), 120);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_ground_branch_visual(std::uint8_t owner, QvEffectType type,
                                                          const VECTOR& position,
                                                          const SVECTOR& direction) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_GROUND_BRANCH_VISUAL, 2, 0});
  // Height begins at zero because the update raises it by 4000 in each of its first four steps and
  // then takes the same amount off again.
  if (r != nullptr) set_scale(r, 4096, 0, 4096);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_actor_spawner(std::uint8_t owner, QvEffectType type,
                                                   const VECTOR& position, const SVECTOR& direction,
                                                   int count) {
  QvEffectRecord* r = take(owner, type, position, direction, {QV_EFFECT_KIND_ACTOR_SPAWNER, 3, 0});
  if (r == nullptr) return nullptr;
  // Starts invisible at size zero; the update then grows it by 220 in each of 17 steps, up to
  // 3740.
  set_scale(r, 0, 0, 0);
  // Number of travel steps the spawner may take once it has grown. Zero is allowed: the travel
  // phase then ends on its first step without moving.
  r->frames_remaining = static_cast<std::uint16_t>(count);
  launch_sound(r, QV_EFFECT_KIND_ACTOR_SPAWNER, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_scatter_projectile(std::uint8_t owner, QvEffectType type,
                                                        const VECTOR& position,
                                                        const SVECTOR& direction, int generations,
                                                        int frames, int scale) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_SCATTER_PROJECTILE, 9, 255});
  if (r == nullptr) return nullptr;
  const auto s = static_cast<std::uint16_t>(scale);
  set_scale(r, s, s, s);
  // How many more times the projectile splits. Each split leaves two projectiles with one
  // generation less, so 2 can end in four if the pool has room.
  r->generations_remaining = static_cast<std::uint16_t>(generations);
  // Steps until the first split, or until the end when no generations are left. It is lowered
  // before being tested for zero, so it must be at least 1.
  r->frames_remaining = static_cast<std::uint16_t>(frames);
  // The update recomputes all three scales around this value on each flying step, so the starting
  // size has to be stored here as well as in the scales.
  r->pulse_base_scale = s;
  launch_sound(r, QV_EFFECT_KIND_SCATTER_PROJECTILE, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_darkness_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_DARKNESS_PROJECTILE, 8, 255});
  if (r != nullptr) launch_sound(r, QV_EFFECT_KIND_DARKNESS_PROJECTILE, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_curse_projectile(std::uint8_t owner, QvEffectType type,
                                                      const VECTOR& position,
                                                      const SVECTOR& direction) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_CURSE_PROJECTILE, 10, 255});
  if (r != nullptr) launch_sound(r, QV_EFFECT_KIND_CURSE_PROJECTILE, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_emerging_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_EMERGING_PROJECTILE, 9, 0});
  if (r == nullptr) return nullptr;
  set_scale(r, 1500, 1500, 1500);
  // Phase 100 enters the update at its rising stretch, which runs through phase 119. Those 20
  // steps lift the projectile by 175 each, 3500 in total, and then set phase 0 to begin the
  // flight.
  r->phase = 100;
  // Y grows downward, so adding lowers the start. The 3500 must stay equal to the total rise of 20
  // * 175, or the flight would begin above or below the requested point.
  r->position.vy = qv::wrap_add(r->position.vy, 3500);  // it rises to the point from below
  return r;
}

QvEffectRecord* qv_game_effect_spawn_map_emitter_projectile(std::uint8_t owner, QvEffectType type,
                                                            const VECTOR& position,
                                                            const SVECTOR& direction,
                                                            const SVECTOR& rotation) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_MAP_EMITTER_PROJECTILE, 4, 0});
  // The rotation is taken as given, with no pitch change. No sound starts here; the flight step
  // starts it at a random moment.
  if (r != nullptr) r->rotation = rotation;
  return r;
}

QvEffectRecord* qv_game_effect_spawn_map_switch(std::uint8_t owner, QvEffectType type,
                                                const VECTOR& position, const SVECTOR& direction,
                                                const SVECTOR& rotation) {
  // The update dispatch has no case for this kind, so the switch keeps the position, scale and
  // phase set here as far as that dispatch is concerned.
  QvEffectRecord* r = take(owner, type, position, direction, {QV_EFFECT_KIND_MAP_SWITCH, 5, 0});
  if (r != nullptr) r->rotation = rotation;
  return r;
}

QvEffectRecord* qv_game_effect_spawn_light_needle(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction,
                                                  const SVECTOR& rotation, int sound) {
  QvEffectRecord* r = take(owner, type, position, direction, {QV_MAGIC_LIGHT_NEEDLE, 6, 0});
  if (r == nullptr) return nullptr;
  // Only the rotation has its pitch flipped. The direction stays as passed, since it is the
  // distance added to the position on each step.
  r->rotation = pitch_negated(rotation);
  if (sound == QV_EFFECT_SOUND_PLAY) launch_sound(r, QV_MAGIC_LIGHT_NEEDLE, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_physical_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction,
                                                         const SVECTOR& rotation, int sound) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_PHYSICAL_PROJECTILE, 14, 0});
  if (r == nullptr) return nullptr;
  r->rotation = pitch_negated(rotation);
  if (sound == QV_EFFECT_SOUND_PLAY) launch_sound(r, QV_EFFECT_KIND_PHYSICAL_PROJECTILE, 0);
  return r;
}

namespace {
// Shared by the short and long hazards, which differ in kind and scale here and in probe offset
// and an extra number in the dispatch.
QvEffectRecord* swinging_hazard(std::uint8_t owner, std::uint8_t type, const VECTOR& position,
                                const SVECTOR& direction, const SVECTOR& rotation,
                                std::uint8_t kind) {
  QvEffectRecord* r = take(owner, type, position, direction, {kind, 7, 0});
  if (r == nullptr) return nullptr;
  r->rotation = rotation;
  // The caller's pitch is replaced by 512, an eighth of a turn, while yaw and roll are kept. With
  // a zero velocity the swing starts at rest from 45 degrees.
  r->rotation.vx = 512;
  r->pitch_velocity = 0;
  return r;
}
}  // namespace

QvEffectRecord* qv_game_effect_spawn_swinging_hazard_short(std::uint8_t owner, QvEffectType type,
                                                           const VECTOR& position,
                                                           const SVECTOR& direction,
                                                           const SVECTOR& rotation) {
  QvEffectRecord* r = swinging_hazard(owner, type, position, direction, rotation,
                                      QV_EFFECT_KIND_SWINGING_HAZARD_SHORT);
  // About 0.63 of full size; the long hazard keeps the 4096 from take.
  if (r != nullptr) set_scale(r, 2600, 2600, 2600);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_swinging_hazard_long(std::uint8_t owner, QvEffectType type,
                                                          const VECTOR& position,
                                                          const SVECTOR& direction,
                                                          const SVECTOR& rotation) {
  return swinging_hazard(owner, type, position, direction, rotation,
                         QV_EFFECT_KIND_SWINGING_HAZARD_LONG);
}

QvEffectRecord* qv_game_effect_spawn_orbiting_projectile(std::uint8_t owner, QvEffectType type,
                                                         const VECTOR& position,
                                                         const SVECTOR& direction) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_ORBITING_PROJECTILE, 9, 0});
  if (r == nullptr) return nullptr;
  set_scale(r, 2800, 2800, 2800);
  r->orbit_angle = 0;
  // X and Z are divided by 256 to fit 16 bits, while Y is stored whole and so must already fit. An
  // x of 100000 is kept as 390, which scales back to 99840: up to 255 units are lost.
  r->orbit_center.vx = static_cast<std::int16_t>(position.vx >> 8);
  r->orbit_center.vy = static_cast<std::int16_t>(position.vy);
  r->orbit_center.vz = static_cast<std::int16_t>(position.vz >> 8);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_moonlight_projectile(std::uint8_t owner, QvEffectType type,
                                                          const VECTOR& position,
                                                          const SVECTOR& direction,
                                                          const SVECTOR& rotation) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_MOONLIGHT_PROJECTILE, 10, 0});
  if (r == nullptr) return nullptr;
  r->rotation = pitch_negated(rotation);
  // Uses the second sound of the radial blast's entry, the same one the update plays when the beam
  // hits.
  wide_sound(r, QV_EFFECT_KIND_RADIAL_BLAST, 1);
  return r;
}

// Stores a finished position. The overload that takes a parent record works out the position and
// the pool index, then ends by calling this one.
QvEffectRecord* effect_spawn_ground_trail(std::uint8_t owner, std::uint8_t type,
                                          const VECTOR& position, const SVECTOR& direction,
                                          std::uint8_t parent_index) {
  QvEffectRecord* r =
      take(owner, type, position, direction, {QV_EFFECT_KIND_GROUND_TRAIL, 14, 255});
  // The trail's update looks up this slot of the pool to see whether the beam has hit, and starts
  // to shrink once it has.
  if (r != nullptr) r->parent_effect_index = parent_index;
  return r;
}

QvEffectRecord* qv_game_effect_spawn_radial_blast(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position, const SVECTOR& direction,
                                                  int variant, int sound) {
  // Kept: the blast's rotation is whatever the record held before.
  QvEffectRecord* r = take(owner, type, position, direction,
                           {QV_EFFECT_KIND_RADIAL_BLAST, by_variant(variant, 11, 17), 0}, true);
  if (r == nullptr) return nullptr;
  if (sound == QV_EFFECT_SOUND_PLAY) wide_sound(r, QV_EFFECT_KIND_RADIAL_BLAST, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_homing_projectile(std::uint8_t owner, QvEffectType type,
                                                       const VECTOR& position,
                                                       const SVECTOR& direction, int variant,
                                                       const SVECTOR& rotation, std::uint8_t mode,
                                                       int sound) {
  QvEffectRecord* r = take(owner, type, position, direction,
                           {QV_EFFECT_KIND_HOMING_PROJECTILE, by_variant(variant, 12, 16), 0});
  if (r == nullptr) return nullptr;
  r->rotation = pitch_negated(rotation);
  // For this kind direction holds the angles to steer toward, not a movement per step. The
  // direction passed in is therefore overwritten, and goal and rotation start equal.
  r->direction = r->rotation;
  // Half width and height, full length.
  set_scale(r, 2048, 2048, 4096);
  r->target_mode = static_cast<QvEffectHomingMode>(mode);
  if (sound == QV_EFFECT_SOUND_PLAY) launch_sound(r, QV_EFFECT_KIND_HOMING_PROJECTILE, 0);
  return r;
}

QvEffectRecord* qv_game_effect_spawn_warp_shimmer(std::uint8_t owner, QvEffectType type,
                                                  const VECTOR& position,
                                                  const SVECTOR& direction) {
  QvEffectRecord* r = take(owner, type, position, direction, {QV_EFFECT_KIND_WARP_SHIMMER, 13, 0});
  if (r == nullptr) return nullptr;
  // Copies the camera's yaw once, at spawn; a later camera turn does not change it here.
  r->rotation.vy = player_state.camera_rotation.vy;
  set_scale(r, 6144, 0, 6144);
  return r;
}
