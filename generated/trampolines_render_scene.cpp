// generated/trampolines_render_scene.cpp: trampolines of the map-cell and entity drawing.
#include "generated/hook_trampoline.h"
#include "src/game/render/entity_render.h"
#include "src/game/render/message_render.h"
#include "src/game/render/render_entities.h"
#include "src/game/render/render_map_cells.h"

// Lists the drawing functions for QV_TRAMPOLINE, from whole passes without parameters down to
// single cells, actors and objects. Parameters and argument names must agree in order. In
// render_publish_light the three integers and the five floats each share a type, so a swap among
// them raises no type error.
QV_TRAMPOLINE(void, render_map_cells, (), ())
QV_TRAMPOLINE(void, render_map_cell, (std::int32_t x, std::int32_t z, QvCellVisibility visibility),
              (x, z, visibility))
QV_TRAMPOLINE(void, render_entities, (), ())
QV_TRAMPOLINE(void, render_publish_light,
              (std::int32_t x, std::int32_t y, std::int32_t z, float radius, float r, float g, float b,
               float flicker),
              (x, y, z, radius, r, g, b, flicker))
QV_TRAMPOLINE(void, render_actor, (QvActor* actor), (actor))
QV_TRAMPOLINE(void, render_map_object, (QvMapObject* object), (object))
QV_TRAMPOLINE(void, render_mod_scene, (), ())
QV_TRAMPOLINE(void, player_warp_shimmer_at_player, (QvWarpShimmerMode mode), (mode))
