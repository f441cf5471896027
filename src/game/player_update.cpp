// src/game/player_update.cpp: the player's step of each pass: pad word to walking, turning and looking.
#include "src/game/player_update.h"

#include <algorithm>

#include "port/platform/pad_word.h"
#include "src/game/collision.h"
#include "src/game/player.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Runs one player update from the held buttons. Input becomes ramped velocities for walking,
// strafing, turning and pitch, which move the player and turn the view; vertical motion follows,
// then the damage shake. The state lives in player_state, whose update_state decides whether the
// step runs at all and which shake frame is shown.
std::uint32_t player_previous_input = 0;
std::int32_t player_movement_velocity_limit = 0;
std::int32_t player_turn_step_limit = 0;

namespace {
constexpr int PITCH_LIMIT = 191;
const SVECTOR damage_offsets[8] = {{0, 0, 0, 0},    {-32, 0, -32, 0}, {-64, 0, -64, 0}, {-48, 0, -32, 0},
                                   {-32, 0, 0, 0},  {-16, 0, 32, 0},  {0, 0, 64, 0},    {-16, 0, 32, 0}};

// Adds delta to the count of the cell the player is in now; cells outside the 100 by 100 grid are
// skipped.
void adjust_occupancy(int delta) {
  const QvMapCellCoordinates c = player_state.motion_state.map_cell;
  if (c.x < 100 && c.z < 100) collision_adjust_cell_occupancy(c.x, c.z, delta);
}

// Squaring drops the sign, so it is put back at the end. The length must not be zero.
int signed_square_share(int v, int length) {
  const int share = v * v / length;
  return v < 0 ? -share : share;
}

void walking_step(std::uint32_t input) {
  QvPlayerState& p = player_state;
  QvPlayerMotionState& m = p.motion_state;
  const bool slowed = (p.status_effect_flags & QV_PLAYER_STATUS_SLOWED) != 0;
  // Slowed walking has a fifth of the normal limit; the steps below are fractions of it, 45 per
  // update normally and 9 when slowed.
  const int v = slowed ? 36 : 180;
  const int t = slowed ? 5 : 28;
  player_movement_velocity_limit = v;
  player_turn_step_limit = t;
  m.forward_velocity = player_axis_step(m.forward_velocity, input & 0x1000, input & 0x4000, v / 4, v, v / 8);
  m.strafe_velocity = player_axis_step(m.strafe_velocity, input & 0x0008, input & 0x0004, v / 4, v, v / 4);

  const int s = m.strafe_velocity;
  const int f = m.forward_velocity;
  const int length = qv::length_square_root(static_cast<std::uint32_t>(s * s + f * f));
  int s2 = 0, f2 = 0;
  // Scales a diagonal back to the straight speed: 180 on both axes has length 254, and 180 * 180 /
  // 254 leaves 127 each, about 180 together. Standing still skips the division by zero.
  if (static_cast<std::int16_t>(length) != 0) {
    s2 = signed_square_share(s, length);
    f2 = signed_square_share(f, length);
  }
  m.movement_speed = static_cast<std::uint16_t>(qv::length_square_root(static_cast<std::uint32_t>(s2 * s2 + f2 * f2)));
  const int yaw = p.camera_rotation.vy;
  // Distances are passed as positive, so backward and sideways turn the heading instead; 4096
  // units make a full circle. The yaw is the one from before this update's turn.
  if (f2 > 0) player_move_horizontal(yaw, f2);
  if (f2 < 0) player_move_horizontal((yaw & 0xFFF) ^ 0x800, -f2);
  if (s2 > 0) player_move_horizontal((yaw + 3072) & 0xFFF, s2);
  if (s2 < 0) player_move_horizontal((yaw + 1024) & 0xFFF, -s2);
  player_update_view_bob();

  m.yaw_step = player_axis_step(m.yaw_step, input & 0x8000, input & 0x2000, t / 4, t, t / 4);
  p.camera_rotation.vy = static_cast<std::int16_t>((p.camera_rotation.vy + m.yaw_step) & 0xFFF);
  m.pitch_step = player_axis_step(m.pitch_step, input & 0x0002, input & 0x0001, 3, 10, 2);
  p.camera_rotation.vx =
      static_cast<std::int16_t>(std::clamp(p.camera_rotation.vx + m.pitch_step, -PITCH_LIMIT, PITCH_LIMIT));
}

void damage_frames() {
  QvPlayerState& p = player_state;
  if (p.update_state >= QV_PLAYER_DAMAGE_FRAME_FIRST && p.update_state <= QV_PLAYER_DAMAGE_FRAME_7) {
    p.view_rotation_offset = damage_offsets[p.update_state];
    ++p.update_state;
  } else if (p.update_state >= QV_PLAYER_DAMAGE_FRAME_END && p.update_state < QV_PLAYER_UPDATE_RECOVERY_FADE) {
    p.update_state = QV_PLAYER_UPDATE_NORMAL;
    p.view_rotation_offset = damage_offsets[0];
    // Death waits for the shake to end, and begins after the reset to normal so that the reset
    // cannot overwrite it.
    if (p.vitals.current_hp == 0) player_death_begin();
  }
}
}  // namespace

void player_update_reset_module_state() {
  qv::restore_initial_value(player_previous_input);
  qv::restore_initial_value(player_movement_velocity_limit);
  qv::restore_initial_value(player_turn_step_limit);
}

std::int16_t player_axis_step(std::int16_t value, bool up, bool down, int step, int limit, int release) {
  // Up wins when both are held. The limit binds only in the pressed direction; a released value
  // falls to zero without crossing it, 180 by 22s in nine updates.
  if (up) return static_cast<std::int16_t>(std::min(value + step, limit));
  if (down) return static_cast<std::int16_t>(std::max(value - step, -limit));
  if (value > 0) return static_cast<std::int16_t>(std::max(value - release, 0));
  return static_cast<std::int16_t>(std::min(value + release, 0));
}

// For now: walking, strafing, turning, looking by buttons, climbing, falling and the damage frames;
// quick saves, the menu, interaction, analog look, swings, magic and the status timers come later.
void qv_game_player_update() {
  QvPlayerState& p = player_state;
  const std::uint32_t input = qv::host_read_buttons();
  if (p.update_state == QV_PLAYER_UPDATE_DYING || p.update_state == QV_PLAYER_UPDATE_RECOVERY_FADE) return;
  // Taken out of the old cell before moving and counted in the new one after; the return above
  // comes first, so the pair stays balanced.
  adjust_occupancy(-1);
  walking_step(input);
  player_previous_input = input;
  player_update_vertical_motion();
  adjust_occupancy(1);
  damage_frames();
}
