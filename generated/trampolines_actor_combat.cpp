// generated/trampolines_actor_combat.cpp: trampolines of the creatures' combat and spatial queries.
#include "generated/hook_trampoline.h"
#include "src/game/actors/actor_pool.h"

// Exposes damage, attack and distance functions of the creatures as trampolines. Direct and radial
// damage share the same tail, from power through c1 to c5 and multiplier to type; the direct form
// starts with a slot, the radial one with a centre, radius and edge. These are nearly all 16-bit
// integers, so two swapped names in an argument list would still compile and send values to the
// wrong parameter. The attack row names no creature, whereas the distance row takes one by
// pointer.
QV_TRAMPOLINE(void, actor_apply_damage,
              (std::uint16_t slot, std::uint16_t power, std::uint16_t c1, std::uint16_t c2,
               std::uint16_t c3, std::uint16_t c4, std::uint16_t c5, std::uint16_t multiplier,
               QvEffectType type),
              (slot, power, c1, c2, c3, c4, c5, multiplier, type))
QV_TRAMPOLINE(void, actor_pool_apply_radial_damage,
              (const VECTOR* centre, std::uint32_t radius, std::uint16_t edge, std::uint16_t power,
               std::uint16_t c1, std::uint16_t c2, std::uint16_t c3, std::uint16_t c4,
               std::uint16_t c5, std::uint16_t multiplier, QvEffectType type),
              (centre, radius, edge, power, c1, c2, c3, c4, c5, multiplier, type))
QV_TRAMPOLINE(void, actor_try_attack_player,
              (std::uint16_t least_distance, std::uint16_t reach, std::int16_t yaw_offset,
               std::int16_t tolerance),
              (least_distance, reach, yaw_offset, tolerance))
QV_TRAMPOLINE(int, actor_distance_to_point,
              (QvActor * actor, int x, int y, int z, int half_size, int actor_height,
               int point_height),
              (actor, x, y, z, half_size, actor_height, point_height))
QV_TRAMPOLINE(int, actor_pool_find_overlap,
              (std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t radius,
               std::int32_t height),
              (x, y, z, radius, height))
