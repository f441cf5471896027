// generated/trampolines_map_script.cpp: trampolines of the floor scripts' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/map/map_script.h"

// Pairs an ambient and an action script for each of floors 1 to 5, beside two lookup helpers. The
// scripts take and return nothing, so they read and change the floor through shared state. In the
// tile lookup, column comes before row, and both are 8-bit, so a swap compiles.
QV_TRAMPOLINE(int, actor_pool_find_at_tile, (std::uint8_t column, std::uint8_t row), (column, row))
QV_TRAMPOLINE(int, map_floor1_cross_index, (), ())
QV_TRAMPOLINE(void, map_ambient_script_floor1, (), ())
QV_TRAMPOLINE(void, map_ambient_script_floor2, (), ())
QV_TRAMPOLINE(void, map_ambient_script_floor3, (), ())
QV_TRAMPOLINE(void, map_ambient_script_floor4, (), ())
QV_TRAMPOLINE(void, map_ambient_script_floor5, (), ())
QV_TRAMPOLINE(void, map_action_script_floor1, (), ())
QV_TRAMPOLINE(void, map_action_script_floor2, (), ())
QV_TRAMPOLINE(void, map_action_script_floor3, (), ())
QV_TRAMPOLINE(void, map_action_script_floor4, (), ())
QV_TRAMPOLINE(void, map_action_script_floor5, (), ())
