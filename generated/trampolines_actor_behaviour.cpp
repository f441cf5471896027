// generated/trampolines_actor_behaviour.cpp: trampolines of the creatures' awareness, choices,
// movement and actions.
#include "generated/hook_trampoline.h"
#include "src/game/actors/actor_behaviour.h"

// Gives the creatures' decision and movement functions their trampolines, a row holding the return
// type, the name, the parameters and the same parameter names again as arguments. The two lists
// are parenthesised so that their commas stay inside one macro argument, and a function without
// parameters passes () twice. No row takes a creature, so the one acted on has to come from shared
// state. Mind the order among the selectors: chance comes before range in the distance and facing
// one, but after code in the profiled one, and integers convert silently if swapped.
QV_TRAMPOLINE(void, actor_update_awareness, (), ())
QV_TRAMPOLINE(void, actor_select_next_action, (std::int32_t distance), (distance))
QV_TRAMPOLINE(QvActorAction, actor_try_select_action_distance_facing,
              (std::uint8_t action, std::int32_t distance, std::uint16_t chance,
               std::uint16_t range),
              (action, distance, chance, range))
QV_TRAMPOLINE(QvActorAction, actor_try_select_ground_action,
              (std::uint8_t action, std::int32_t distance, std::uint16_t chance),
              (action, distance, chance))
QV_TRAMPOLINE(QvActorAction, actor_try_select_multi_hit_action,
              (std::uint8_t action, std::int32_t distance, std::uint16_t chance),
              (action, distance, chance))
QV_TRAMPOLINE(QvActorAction, actor_try_select_profiled_action,
              (std::uint8_t action, std::int32_t distance, std::uint8_t code, std::uint16_t chance),
              (action, distance, code, chance))
QV_TRAMPOLINE(QvActorMoveResult, actor_move_along_heading, (int direction, int policy), (direction, policy))
QV_TRAMPOLINE(QvActorMoveResult, actor_move_xz_with_collision, (QvVecXZs step, int policy), (step, policy))
QV_TRAMPOLINE(void, actor_update_current_action, (), ())
QV_TRAMPOLINE(void, actor_update_effect_action, (QvActorEffectSlot slot), (slot))
QV_TRAMPOLINE(void, actor_prepare_charge_toward_player, (), ())
QV_TRAMPOLINE(void, actor_apply_horizontal_movement, (), ())
QV_TRAMPOLINE(void, actor_apply_random_movement, (std::int16_t step, std::int16_t bound),
              (step, bound))
