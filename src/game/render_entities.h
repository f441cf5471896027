// src/game/render_entities.h: the scene's entities and their lights, each drawn under its own tag.
#pragma once

#include "src/game/item_use.h"

void render_entities();  // trampoline
void qv_game_render_entities();
// The warp shimmer around the player's feet (camera x, foot height, camera z).
void player_warp_shimmer_at_player(QvWarpShimmerMode mode);  // trampoline
void qv_game_player_warp_shimmer_at_player(QvWarpShimmerMode mode);
