// src/game/player/player_death.cpp: the player's death, its restart where the game goes on, and the
// player's own sounds.
#include "port/ext/coop/death_reload.h"
#include "port/ext/mods/mod_game.h"
#include "port/ext/online/online.h"
#include "port/platform/files/build_data.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/session/audio.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Starts the player's dying state and, once the screen is black, picks how play goes on: revival
// with an item, the last save, or a new game. Beginning the death stores the light colours and fog
// distance that the fade works from. The restart ends in the recovery fade state with the blend at
// 0, so the fade back in runs before normal updates resume.
SoundRef player_sound_refs[QV_PLAYER_SOUND_COUNT] = {
    {qv::PLAYER_SOUND_REFS[0][0], qv::PLAYER_SOUND_REFS[0][1], qv::PLAYER_SOUND_REFS[0][2]},
    {qv::PLAYER_SOUND_REFS[1][0], qv::PLAYER_SOUND_REFS[1][1], qv::PLAYER_SOUND_REFS[1][2]},
    {qv::PLAYER_SOUND_REFS[2][0], qv::PLAYER_SOUND_REFS[2][1], qv::PLAYER_SOUND_REFS[2][2]},
};
MATRIX player_death_saved_color_matrix;
std::int32_t player_death_saved_fog_near = 0;

namespace {
constexpr std::uint8_t ITEM_DRAGON_KING_GRASS_FRUIT = 47;
constexpr std::int32_t RESTART_X = 31000;
constexpr std::int32_t RESTART_Z = 5000;
constexpr std::int32_t REVIVAL_X = 64000;
constexpr std::int32_t REVIVAL_Z = 20000;
}  // namespace

void player_death_reset_module_state() {
  qv::restore_initial_value(player_sound_refs);
  qv::restore_initial_value(player_death_saved_color_matrix);
  qv::restore_initial_value(player_death_saved_fog_near);
  qv::restore_initial_value(item_stock);
}

void qv_game_player_death_begin() {
  QvPlayerState& p = player_state;
  p.update_state = QV_PLAYER_UPDATE_DYING;
  p.death_camera_pitch_step = 0;
  p.death_visual_blend = 0;
  sound_ref_play(audio_playback(), player_sound_refs[QV_PLAYER_SOUND_DEATH], 127);
  qv::online_sound_made(qv::ONLINE_SOUND_DEATH);
  qv::mods_player_died();
  const QvRenderState& r = game_graphics_runtime.render_state;
  // Taken before the first fade step, which overwrites the live colours and fog; a later copy
  // would start the fade from darkened values.
  player_death_saved_color_matrix = r.lighting.color;
  player_death_saved_fog_near = r.fog_near_distance;
}

void qv_game_player_death_restart() {
  QvPlayerState& p = player_state;
  // Revival needs both the floor-one switch and at least one fruit in the player's stock; one
  // fruit is used up.
  const bool revival =
      map_runtime_state.world_state.floor1.revival_enabled != QV_MAP_SCRIPT_UNSET &&
      item_stock[QV_ITEM_STOCK_PLAYER][ITEM_DRAGON_KING_GRASS_FRUIT] != 0;
  bool load_floor_one = false;
  if (revival) {
    --item_stock[QV_ITEM_STOCK_PLAYER][ITEM_DRAGON_KING_GRASS_FRUIT];
    map_world_state_persist();
    p.camera_position.vx = REVIVAL_X;
    p.camera_position.vz = REVIVAL_Z;
    p.vitals.current_hp = p.vitals.maximum_hp;
    p.vitals.current_mp = p.vitals.maximum_mp;
    // The timers are left alone: status_timers finds the flags missing and ends slow, poison and
    // curse, while darkness() jumps to its fade-out.
    p.status_effect_flags = QV_PLAYER_STATUS_NONE;
    p.camera_rotation = {0, 0, 0, 0};
    // A player already on floor one keeps the loaded map.
    load_floor_one = p.progress_state.current_floor != 1;
  } else if (qv::death_reload_last_save()) {
    // The reloaded game is put at full black, because the fade back starts near there, at 3996 of
    // 4096. The return skips the repositioning below.
    player_death_apply_visual_fade(&player_death_saved_color_matrix, 4096);
    p.update_state = QV_PLAYER_UPDATE_RECOVERY_FADE;
    p.death_camera_pitch_step = 0;
    p.death_visual_blend = 0;
    game_graphics_runtime.hud_brightness = 0;
    return;
  } else {
    p.camera_position.vx = RESTART_X;
    p.camera_position.vz = RESTART_Z;
    p.camera_rotation.vy = 0;
    game_state_initialize();
    p.status_effect_flags = QV_PLAYER_STATUS_NONE;
    p.camera_rotation = {0, 0, 0, 0};
    load_floor_one = true;
  }
  if (load_floor_one) {
    p.progress_state.current_floor = QV_FLOOR_1;
    p.map_variant = QV_MAP_VARIANT_DEFAULT;
    animation_cache_release_all();
    audio_close_vab(&audio_state);
    map_load_floor_wrapper();
  }
  player_sync_position_to_map();
  // The fall leaves 1060 here, which would carry over into the new life.
  p.view_bob_offset = 0;
  p.update_state = QV_PLAYER_UPDATE_RECOVERY_FADE;
  p.death_camera_pitch_step = 0;
  p.death_visual_blend = 0;
  game_graphics_runtime.hud_brightness = 0;
  p.view_rotation_offset = {0, 0, 0, 0};
  p.previous_map_cell = p.motion_state.map_cell;
  // Y grows downwards, so this puts the eye 1500 above the feet.
  p.camera_position.vy = qv::wrap_add(p.foot_height, -1500);
}
