// generated/trampolines_actor_pool.cpp: trampolines of the creatures pool's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/actors/actor_pool.h"

// Bridges the creature pool's functions, which address a creature in different ways: by pointer,
// by 16-bit slot, by definition id, or as the current one with no argument at all. Initialisation
// exists in three of these forms, and actor_bind_current takes the pointer for the current one.
// The wrapped and clamped animation rows have identical signatures, so mixing up the two names
// would compile and change how the phase ends.
QV_TRAMPOLINE(int, actor_bearing_to_player, (QvActor * actor), (actor))
QV_TRAMPOLINE(void, actor_initialize, (QvActor * actor), (actor))
QV_TRAMPOLINE(void, actor_initialize_current, (), ())
QV_TRAMPOLINE(void, actor_initialize_slot, (std::uint16_t slot), (slot))
QV_TRAMPOLINE(void, actor_pool_clear, (), ())
QV_TRAMPOLINE(void, actor_set_action, (QvActor * actor, std::uint8_t action), (actor, action))
QV_TRAMPOLINE(void, actor_pool_begin_death_by_definition, (std::uint16_t definition_id),
              (definition_id))
QV_TRAMPOLINE(void, actor_bind_current, (QvActor * actor), (actor))
QV_TRAMPOLINE(void, actor_advance_animation_wrapped, (QvActor * actor, std::int16_t step),
              (actor, step))
QV_TRAMPOLINE(void, actor_advance_animation_clamped, (QvActor * actor, std::int16_t step),
              (actor, step))
QV_TRAMPOLINE(bool, actor_animation_crossed_phase, (QvActor * actor, std::uint16_t phase),
              (actor, phase))
QV_TRAMPOLINE(VECTOR, actor_player_eyes, (std::uint32_t player_id), (player_id))
QV_TRAMPOLINE(bool, actor_targets_this_player, (), ())
QV_TRAMPOLINE(void, actor_pool_update, (), ())
