// generated/trampolines_map_load.cpp: trampolines of the floor load and saved world's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/map/map_load.h"

QV_TRAMPOLINE(void, map_world_state_persist, (), ())
QV_TRAMPOLINE(bool, map_saved_link_valid, (QvMapObjectOperation operation, QvMapObjectLink link), (operation, link))
QV_TRAMPOLINE(void, map_load_floor, (), ())
QV_TRAMPOLINE(void, map_load_floor_wrapper, (), ())
QV_TRAMPOLINE(void, map_unload_floor, (), ())
