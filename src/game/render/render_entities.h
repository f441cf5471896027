// src/game/render/render_entities.h: the scene's entities and their lights, each drawn under its own tag.
#pragma once
#include <cstdint>

#include "src/game/items/item_use.h"
#include "src/lib/console_types.h"

void render_entities();  // trampoline
void qv_game_render_entities();
// A point light of the world at (x, y, z); dropped beyond 30000 units of the camera on any axis.
void render_publish_light(std::int32_t x, std::int32_t y, std::int32_t z, float radius, float r, float g, float b,
                          float flicker);  // trampoline
void qv_game_render_publish_light(std::int32_t x, std::int32_t y, std::int32_t z, float radius, float r, float g,
                                  float b, float flicker);
// The warp shimmer around the player's feet (camera x, foot height, camera z).
void player_warp_shimmer_at_player(QvWarpShimmerMode mode);  // trampoline
void qv_game_player_warp_shimmer_at_player(QvWarpShimmerMode mode);
