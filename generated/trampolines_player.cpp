// generated/trampolines_player.cpp: trampolines of the player's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/player/player.h"

// Lists hookable functions for QV_TRAMPOLINE, each entry giving a return type, a name, a
// parenthesised parameter list and the bare argument names. The parentheses keep the commas of a
// list from splitting it into further macro arguments, which is why an entry without parameters
// still carries two empty pairs. A changed parameter has to be changed in both lists, and the
// names must stay in the same order. The compiler cannot catch every slip here:
// player_calculate_damage_component takes three values of one type, and player_apply_damage takes
// several neighbouring std::uint16_t values, so two swapped names would still have matching types.
QV_TRAMPOLINE(int, player_move_horizontal, (std::int32_t angle, std::int32_t distance), (angle, distance))
QV_TRAMPOLINE(void, player_update_vertical_motion, (), ())
QV_TRAMPOLINE(void, player_update_view_bob, (), ())
QV_TRAMPOLINE(void, player_sync_position_to_map, (), ())
QV_TRAMPOLINE(void, player_clear_motion, (), ())
QV_TRAMPOLINE(QvMapAttribute, player_current_map_attribute, (), ())
QV_TRAMPOLINE(int, player_distance_to_point,
              (std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range, std::int32_t height),
              (x, y, z, range, height))
QV_TRAMPOLINE(int, player_other_distance_to_point,
              (const QvOtherPlayer& other, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
               std::int32_t height),
              (other, x, y, z, range, height))
QV_TRAMPOLINE(std::uint32_t, player_other_id, (std::uint64_t index), (index))
QV_TRAMPOLINE(void, game_initialize_session, (), ())
QV_TRAMPOLINE(void, game_state_start_new, (), ())
QV_TRAMPOLINE(void, player_recalculate_combat_stats, (), ())
QV_TRAMPOLINE(void, player_increment_physical_power_training, (), ())
QV_TRAMPOLINE(void, player_increment_magic_training, (), ())
QV_TRAMPOLINE(void, player_add_experience, (std::int16_t amount), (amount))
QV_TRAMPOLINE(std::int32_t, player_calculate_damage_component,
              (std::int32_t power, std::int32_t defense, std::int32_t attack), (power, defense, attack))
QV_TRAMPOLINE(void, player_apply_damage,
              (std::uint16_t cutting, std::uint16_t striking, std::uint16_t piercing, QvPlayerStatusFlags status,
               std::uint16_t magic, std::uint16_t fire, std::uint16_t scale, std::uint16_t multiplier),
              (cutting, striking, piercing, status, magic, fire, scale, multiplier))
QV_TRAMPOLINE(void, player_adjust_hp, (std::int32_t delta), (delta))
QV_TRAMPOLINE(void, player_adjust_mp, (std::int32_t delta), (delta))
QV_TRAMPOLINE(void, player_select_magic, (std::uint8_t kind), (kind))
QV_TRAMPOLINE(void, player_apply_fire_defense_boost, (), ())
QV_TRAMPOLINE(void, player_death_begin, (), ())
QV_TRAMPOLINE(void, player_death_restart, (), ())
QV_TRAMPOLINE(void, player_death_update, (), ())
QV_TRAMPOLINE(void, player_death_update_reverse_fade, (), ())
QV_TRAMPOLINE(void, game_state_initialize, (), ())
