// generated/trampolines_effect_pool.cpp: trampolines of the effect pool's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/effects/effect_pool.h"

// Makes the effect pool's functions hookable, from reset and update to finding a record and making
// it current. The first four parameters of the floor deformation row share one 16-bit type, so
// their order must be kept by hand: a swap would compile unnoticed.
QV_TRAMPOLINE(void, effect_pool_reset, (), ())
QV_TRAMPOLINE(void, effect_pool_update, (), ())
QV_TRAMPOLINE(QvEffectRecord*, effect_pool_find_free, (), ())
QV_TRAMPOLINE(void, effect_pool_set_current, (QvEffectRecord * record), (record))
QV_TRAMPOLINE(QvEffectRecord*, effect_pool_spawn_floor_deformation,
              (std::int16_t first_segment, std::int16_t segment_count,
               std::int16_t progress_per_update, std::int16_t cell_stagger,
               std::uint16_t sweep_updates, int hold_countdown),
              (first_segment, segment_count, progress_per_update, cell_stagger, sweep_updates,
               hold_countdown))
