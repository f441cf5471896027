// generated/trampolines_effect_update.cpp: trampolines of the effect update's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/effects/effect_update.h"

// Exposes the per-effect update helpers for collision, floor height, magic power and floor
// deformation. The collision row takes a writable VECTOR pointer, so the callee may move the
// caller's position, whereas the floor height row takes a const reference. The dispatch and
// orbiting rows name no record, so theirs must come from shared state.
QV_TRAMPOLINE(void, effect_update_dispatch, (), ())
QV_TRAMPOLINE(QvCollisionResult, effect_map_collision, (VECTOR * position, int radius),
              (position, radius))
QV_TRAMPOLINE(int, effect_floor_y, (const VECTOR& position), (position))
QV_TRAMPOLINE(int, effect_magic_power, (QvEffectRecord * record), (record))
QV_TRAMPOLINE(void, effect_update_orbiting_projectile, (int radius, std::uint8_t limit),
              (radius, limit))
QV_TRAMPOLINE(void, effect_floor_deform_line, (int segment, int progress, int step),
              (segment, progress, step))
QV_TRAMPOLINE(void, effect_spawn_ground_branch,
              (std::uint8_t owner, QvEffectRecord* record, std::int16_t angle, std::uint16_t role),
              (owner, record, angle, role))
