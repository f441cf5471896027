// generated/trampolines_effect_spawn.cpp: trampolines of the effect spawners.
#include "generated/hook_trampoline.h"
#include "src/game/effects/effect_pool.h"

// Gives the effect spawners their trampolines, all of which return a record pointer and begin with
// owner, type, position and direction. What follows differs by effect, and sound comes last
// wherever it is taken. The homing row is the odd one, with variant ahead of rotation and mode
// before sound. Direction and rotation are both SVECTOR references, and variant, count and sound
// are all int, so a swapped pair compiles without complaint. Vectors are passed by const
// reference, so the caller's objects are read in place and must stay alive for the call.
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_fire_ball,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_wind_cutter,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int sound),
              (owner, type, position, direction, sound))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_lightning_bolt,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int variant, int count, int sound),
              (owner, type, position, direction, variant, count, sound))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_lightning_impact,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int variant),
              (owner, type, position, direction, variant))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_lightning_radial_blast,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int variant),
              (owner, type, position, direction, variant))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_fire_wall,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, std::uint16_t role),
              (owner, type, position, direction, role))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_ground_branch_visual,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_actor_spawner,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int count),
              (owner, type, position, direction, count))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_scatter_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int generations, int frames, int scale),
              (owner, type, position, direction, generations, frames, scale))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_darkness_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_curse_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_emerging_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_map_emitter_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation),
              (owner, type, position, direction, rotation))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_map_switch,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation),
              (owner, type, position, direction, rotation))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_light_needle,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation, int sound),
              (owner, type, position, direction, rotation, sound))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_physical_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation, int sound),
              (owner, type, position, direction, rotation, sound))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_swinging_hazard_short,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation),
              (owner, type, position, direction, rotation))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_swinging_hazard_long,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation),
              (owner, type, position, direction, rotation))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_orbiting_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_moonlight_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, const SVECTOR& rotation),
              (owner, type, position, direction, rotation))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_radial_blast,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int variant, int sound),
              (owner, type, position, direction, variant, sound))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_homing_projectile,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction, int variant, const SVECTOR& rotation, std::uint8_t mode,
               int sound),
              (owner, type, position, direction, variant, rotation, mode, sound))
QV_TRAMPOLINE(QvEffectRecord*, effect_spawn_warp_shimmer,
              (std::uint8_t owner, QvEffectType type, const VECTOR& position,
               const SVECTOR& direction),
              (owner, type, position, direction))
