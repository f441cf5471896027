// generated/trampolines_render_scene.cpp: trampolines of the map-cell and entity drawing.
#include "generated/hook_list.h"
#include "src/game/render_entities.h"
#include "src/game/render_map_cells.h"

QV_TRAMPOLINE(void, render_map_cells, (), ())
QV_TRAMPOLINE(void, render_entities, (), ())
QV_TRAMPOLINE(void, player_warp_shimmer_at_player, (QvWarpShimmerMode mode), (mode))
