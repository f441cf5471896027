// generated/trampolines_lighting.cpp: trampolines of the lighting module's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/render/lighting.h"

QV_TRAMPOLINE(void, lighting_set_active_color_matrix, (QvGameColorPreset preset), (preset))
QV_TRAMPOLINE(void, lighting_apply_shadow_blade_environment, (), ())
QV_TRAMPOLINE(void, lighting_apply_illusion_staff_effect, (), ())
QV_TRAMPOLINE(void, lighting_apply_blue_tint, (), ())
