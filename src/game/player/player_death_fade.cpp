// src/game/player/player_death_fade.cpp: the dying sequence's view and colours, and the fade back after a
// restart.
#include "port/ext/coop/coop.h"
#include "src/game/render/fog.h"
#include "src/game/render/lighting.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"

namespace {
// Plays the fall of the view and the fade to black, then the fade back in after a restart. One
// blend counter drives both directions: it climbs by 100 an update and passes 4096 on the 41st.
// The fade out ends in the restart, which sets the counter back to 0 for the fade in, and that one
// hands control back to normal play.
constexpr int FULL = 4096;
constexpr int HUD_FULL_BRIGHTNESS = 86;

// The camera sinks and tips back: fast while the bob offset climbs to 1000, then held low.
void death_fall(QvPlayerState& p) {
  auto o = static_cast<std::int16_t>(p.view_bob_offset);
  auto s = static_cast<std::int16_t>(p.death_camera_pitch_step);
  auto pitch = static_cast<std::int16_t>(p.camera_rotation.vx);
  int offset = 0;
  // From a zero offset the step grows 15, 30, 45 and so on, so the offset reaches 990 after 11
  // updates and 1170 on the 12th. The step then restarts at 10 for the tipping below.
  if (o < 1000) {
    pitch = static_cast<std::int16_t>(pitch - 10);
    s = static_cast<std::int16_t>(s + 15);
    o = static_cast<std::int16_t>(o + s);
    if (o >= 1000) s = 10;
    offset = o - 1500;
  } else {
    pitch = static_cast<std::int16_t>(pitch - s);
    // Any value from 1000 up keeps later updates in this branch; the eye now rests 440 above the
    // feet.
    o = 1060;
    s = static_cast<std::int16_t>(s + 10);
    offset = -440;
  }
  // Zeroing the step with the pitch holds the view at -800 instead of letting the step build up.
  if (pitch <= -801) {
    pitch = -800;
    s = 0;
  }
  p.view_bob_offset = o;
  p.death_camera_pitch_step = static_cast<std::uint16_t>(s);
  p.camera_rotation.vx = pitch;
  p.camera_position.vy = qv::wrap_add(p.foot_height, offset);
}
}  // namespace

// Level 0 gives the passed colours and 4096 gives black.
void player_death_apply_visual_fade(const MATRIX* color_matrix, std::int32_t level) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvRenderState& r = g.render_state;
  lighting_set_color_matrix(&r, *color_matrix, color_matrix_table[QV_GAME_COLOR_BLACK], level);
  matrix_interpolate(color_matrix_table[QV_GAME_COLOR_WHITE], color_matrix_table[QV_GAME_COLOR_BLACK],
                     g.hud_model_color_matrix, level);
  fog_interpolate_near(&r, player_death_saved_fog_near, 0, level);
  const int clamped = level < 0 ? 0 : level > FULL ? FULL : level;
  // The dimming is rounded up: level 100 takes off 3 of 86, and 4096 takes off all 86.
  g.hud_brightness =
      static_cast<std::uint8_t>(HUD_FULL_BRIGHTNESS - (HUD_FULL_BRIGHTNESS * clamped + FULL - 1) / FULL);
}

void qv_game_player_death_update() {
  QvPlayerState& p = player_state;
  death_fall(p);
  player_update_vertical_motion();
  p.death_visual_blend = static_cast<std::int16_t>(p.death_visual_blend + 100);
  if (p.death_visual_blend < FULL) {
    player_death_apply_visual_fade(&player_death_saved_color_matrix, p.death_visual_blend);
    return;
  }
  // The counter stands at 4100 here, so the exact end level is applied before the black frames are
  // drawn.
  player_death_apply_visual_fade(&player_death_saved_color_matrix, FULL);
  game_graphics_runtime.hud_brightness = 0;
  render_frame(nullptr, nullptr);
  render_frame(nullptr, nullptr);
  // When co-op takes over the death, no restart happens here.
  if (!qv::coop_player_died()) player_death_restart();
}

void qv_game_player_death_update_reverse_fade() {
  QvPlayerState& p = player_state;
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  p.death_visual_blend = static_cast<std::int16_t>(p.death_visual_blend + 100);
  if (p.death_visual_blend < FULL) {
    // The counter is turned round, so the level falls from 3996 towards 0.
    player_death_apply_visual_fade(&color_matrix_table[QV_GAME_COLOR_DEFAULT], FULL - p.death_visual_blend);
    return;
  }
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  g.hud_model_color_matrix = color_matrix_table[QV_GAME_COLOR_WHITE];
  fog_set_near(&g.render_state, player_death_saved_fog_near);
  p.update_state = QV_PLAYER_UPDATE_NORMAL;
  g.hud_brightness = HUD_FULL_BRIGHTNESS;
}
