// generated/trampolines_floor_resources.cpp: trampolines of the floor resources' hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/resources/floor_resources.h"

// Wraps loading of a floor's resources and the start of its music. The first row receives floor
// and variant explicitly; the variant assets and music rows take nothing, so they depend on state
// set before the call.
QV_TRAMPOLINE(void, map_resources_load, (QvFloorId floor, QvMapVariant variant), (floor, variant))
QV_TRAMPOLINE(void, map_resource_path_set_floor, (QvFloorId floor), (floor))
QV_TRAMPOLINE(void, map_variant_assets_load, (), ())
QV_TRAMPOLINE(void, audio_play_current_map_sequence, (), ())
