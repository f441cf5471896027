// src/game/player_death_fade.cpp: the dying sequence's view and colours, and the fade back after a
// restart.
#include "src/game/player.h"
#include "src/game/render.h"

// For now: only the HUD brightness follows the level; the colours and the fog stay as they are.
void player_death_apply_visual_fade(const MATRIX*, std::int32_t level) {
  const int clamped = level < 0 ? 0 : level > 4096 ? 4096 : level;
  game_graphics_runtime.hud_brightness = static_cast<std::uint8_t>(86 - (86 * clamped + 4095) / 4096);
}

// For now: the blend grows to its end and the player restarts; the view does not sink and the
// picture does not darken.
void qv_game_player_death_update() {
  QvPlayerState& p = player_state;
  player_update_vertical_motion();
  p.death_visual_blend = static_cast<std::int16_t>(p.death_visual_blend + 100);
  if (p.death_visual_blend < 4096) {
    player_death_apply_visual_fade(&player_death_saved_color_matrix, p.death_visual_blend);
    return;
  }
  game_graphics_runtime.hud_brightness = 0;
  player_death_restart();
}

// For now: the blend grows to its end, then play goes on; the colours come back at once.
void qv_game_player_death_update_reverse_fade() {
  QvPlayerState& p = player_state;
  p.death_visual_blend = static_cast<std::int16_t>(p.death_visual_blend + 100);
  if (p.death_visual_blend >= 4096) {
    p.update_state = QV_PLAYER_UPDATE_NORMAL;
    game_graphics_runtime.hud_brightness = 86;
    return;
  }
  player_death_apply_visual_fade(&player_death_saved_color_matrix, 4096 - p.death_visual_blend);
}
