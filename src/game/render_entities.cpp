// src/game/render_entities.cpp: the scene's entities and their lights, each drawn under its own tag.
#include "src/game/render_entities.h"

#include "src/game/player.h"

// For now: no entity is drawn yet.
void qv_game_render_entities() {}

void qv_game_player_warp_shimmer_at_player(QvWarpShimmerMode mode) {
  VECTOR feet{player_state.camera_position.vx, player_state.foot_height, player_state.camera_position.vz, 0};
  player_warp_shimmer(mode, &feet);
}
