// generated/trampolines_asset_registry.cpp: trampolines of the asset registry's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/resources/asset_registry.h"

QV_TRAMPOLINE(void, asset_registry_select, (std::uint16_t slot), (slot))
QV_TRAMPOLINE(void, asset_registry_clear_floor, (), ())
