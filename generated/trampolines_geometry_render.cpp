// generated/trampolines_geometry_render.cpp: trampolines of the weapon, HUD and notification functions.
#include "generated/hook_trampoline.h"
#include "src/game/items/equipment.h"
#include "src/game/render/geometry_render.h"

// Bridges weapon drawing, the notification effect and the HUD shift, using two headers. The weapon
// model row takes its record by non-const reference, so the callee can change the caller's record.
QV_TRAMPOLINE(void, render_weapon, (), ())
QV_TRAMPOLINE(void, render_weapon_model, (QvWeaponRecord& weapon, std::uint32_t vertex_count), (weapon, vertex_count))
QV_TRAMPOLINE(void, notify_effect_update, (), ())
QV_TRAMPOLINE(std::int32_t, render_hud_edge_shift, (std::int32_t x), (x))
