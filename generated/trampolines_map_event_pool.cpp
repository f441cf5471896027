// generated/trampolines_map_event_pool.cpp: trampolines of the talking characters pool's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/map/map_event_pool.h"

// Covers the talking characters' current selection, dialogue stage, animation, timers and spatial
// queries. The animation row pairs an unsigned target with a signed step, so a step can run
// backwards while the target cannot be negative. Both spatial rows work in x and z and take no
// height, unlike the creatures' overlap query.
QV_TRAMPOLINE(void, map_event_set_current, (QvMapEvent * event), (event))
QV_TRAMPOLINE(void, map_event_refresh_dialogue_stage, (QvMapEvent * event), (event))
QV_TRAMPOLINE(void, map_event_advance_animation_blocking, (QvMapEvent * event, std::uint16_t target, std::int16_t step),
              (event, target, step))
QV_TRAMPOLINE(int, map_event_distance_to_point, (QvMapEvent * event, std::int32_t x, std::int32_t z, std::int32_t d),
              (event, x, z, d))
QV_TRAMPOLINE(int, map_event_pool_find_overlap, (std::int32_t x, std::int32_t z, std::int32_t radius), (x, z, radius))
QV_TRAMPOLINE(void, map_event_timers_reset, (), ())
QV_TRAMPOLINE(void, map_event_pool_update, (), ())
