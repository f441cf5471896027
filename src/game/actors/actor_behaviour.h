// src/game/actors/actor_behaviour.h: what the current creature does each update: awareness, choosing the
// next action, moving with collision and running the action.
#pragma once
#include <cstdint>

#include "src/game/actors/actor_pool.h"

namespace qv {
extern float enemy_turn_scale;    // turn-rate factor while pursuing or retreating
extern bool enemy_tracks_player;  // pursuers keep turning toward the player
}  // namespace qv

// The target's XZ distance within the square of the half size, or -1 outside it.
int actor_distance_to_target(int half_size);

void actor_update_awareness();  // trampoline
void qv_game_actor_update_awareness();
void actor_select_next_action(std::int32_t distance);  // trampoline
void qv_game_actor_select_next_action(std::int32_t distance);
std::uint8_t actor_choose_movement_action(QvActor* actor, const QvActorDefinition* definition,
                                          std::uint8_t action, int distance, int retreat_distance,
                                          int pursuit_distance);
// The action chosen, `action` itself, or QV_ACTOR_ACTION_NONE.
QvActorAction actor_try_select_action_distance_facing(std::uint8_t action, std::int32_t distance,
                                                      std::uint16_t chance,
                                                      std::uint16_t range);  // trampoline
QvActorAction qv_game_actor_try_select_action_distance_facing(std::uint8_t action, std::int32_t distance,
                                                              std::uint16_t chance, std::uint16_t range);
QvActorAction actor_try_select_ground_action(std::uint8_t action, std::int32_t distance,
                                             std::uint16_t chance);  // trampoline
QvActorAction qv_game_actor_try_select_ground_action(std::uint8_t action, std::int32_t distance,
                                                     std::uint16_t chance);
QvActorAction actor_try_select_multi_hit_action(std::uint8_t action, std::int32_t distance,
                                                std::uint16_t chance);  // trampoline
QvActorAction qv_game_actor_try_select_multi_hit_action(std::uint8_t action, std::int32_t distance,
                                                        std::uint16_t chance);
QvActorAction actor_try_select_profiled_action(std::uint8_t action, std::int32_t distance,
                                               std::uint8_t code,
                                               std::uint16_t chance);  // trampoline
QvActorAction qv_game_actor_try_select_profiled_action(std::uint8_t action, std::int32_t distance,
                                                       std::uint8_t code, std::uint16_t chance);

QvActorMoveResult actor_move_along_heading(
    int direction, int policy);  // trampoline; QvActorMoveDirection, QvActorCollisionPolicy
QvActorMoveResult qv_game_actor_move_along_heading(int direction, int policy);
QvActorMoveResult actor_move_xz_with_collision(QvVecXZs step, int policy);  // trampoline
QvActorMoveResult qv_game_actor_move_xz_with_collision(QvVecXZs step, int policy);
void actor_handle_blocked_movement(QvActor* actor, const QvActorDefinition* definition,
                                   QvVecXZs step, const VECTOR& target, int policy);

// The running action's update (actor_actions.cpp).
void actor_update_current_action();  // trampoline
void qv_game_actor_update_current_action();
// Sets progress 255 and chooses the next action at the target's distance.
void actor_end_action();

// Effect actions (actor_effects.cpp).
void actor_update_effect_action(QvActorEffectSlot slot);  // trampoline
void qv_game_actor_update_effect_action(QvActorEffectSlot slot);
void actor_spawn_action_effect(std::uint8_t code, std::uint8_t slot);

// Jumps, charges, drifting and the vertical step (actor_motion.cpp).
void actor_prepare_charge_toward_player();  // trampoline
void qv_game_actor_prepare_charge_toward_player();
void actor_apply_horizontal_movement();  // trampoline
void qv_game_actor_apply_horizontal_movement();
void actor_apply_random_movement(std::int16_t step, std::int16_t bound);  // trampoline
void qv_game_actor_apply_random_movement(std::int16_t step, std::int16_t bound);
void actor_launch_jump();
void actor_update_jump();
void actor_update_drift();
void actor_update_vertical_step();

// Death, loot and the boss's end (actor_death.cpp).
void actor_spawn_death_drops();
void actor_update_boss_death_sequence();
// Returns false when the creature left play (its cell is no longer held).
bool actor_update_post_death();
bool actor_is_boss(const QvActor& actor);
