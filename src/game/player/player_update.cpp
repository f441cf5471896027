// src/game/player/player_update.cpp: the player's step of each pass: quick saves and loads, the death
// states, the menu, talking and interacting, walking, turning and looking, swings and magic, and
// the per-update timers of status effects and equipment.
#include "src/game/player/player_update.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "port/ext/coop/coop.h"
#include "port/ext/board/messages.h"
#include "port/ext/mods/mod_game.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/input/analog_look.h"
#include "port/platform/host/automap.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/renderer/render_switches.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/session/audio.h"
#include "src/game/map/collision.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/render/fog.h"
#include "src/game/session/game.h"
#include "src/game/items/item_use.h"
#include "src/game/render/lighting.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_script.h"
#include "src/game/menus/menu_play_panels.h"
#include "src/game/menus/menu_root.h"
#include "src/game/player/player.h"
#include "src/game/saves/save_system.h"
#include "src/game/items/weapon.h"
#include "src/lib/fixed_math.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Runs the player's update. Input and quick requests are taken first; a downed, recovering or
// dying player then gets a short path of its own and the pass ends. Otherwise the player leaves
// the occupancy grid, handles a message box, the menu or walking, and enters the grid again at the
// new cell. Colours are then set to default and the status steps paint over them, so their order
// decides what shows. This variable keeps the last handled input, by which fresh presses are told
// from held buttons.
std::uint32_t player_previous_input = 0;
// Speed and turn limits of the latest walking step: 36 and 5 when slowed, else normally 180 and
// 28.
std::int32_t player_movement_velocity_limit = 0;
std::int32_t player_turn_step_limit = 0;
// Indexed by the update state itself, so the damage-frame states must stay within this array.
// Entry 0 is the level view restored when the frames end.
SVECTOR player_damage_view_rotation_offsets[8] = {{0, 0, 0, 0},   {-32, 0, -32, 0}, {-64, 0, -64, 0},
                                                  {-48, 0, -32, 0}, {-32, 0, 0, 0},  {-16, 0, 32, 0},
                                                  {0, 0, 64, 0},    {-16, 0, 32, 0}};
std::int16_t player_darkness_color_matrix[3][3] = {{666, 233, 1333}, {666, 233, 1333}, {666, 233, 1333}};

namespace {
constexpr std::uint32_t PAD_LOOK_UP = 0x0001;
constexpr std::uint32_t PAD_LOOK_DOWN = 0x0002;
constexpr std::uint32_t PAD_STRAFE_LEFT = 0x0004;
constexpr std::uint32_t PAD_STRAFE_RIGHT = 0x0008;
constexpr std::uint32_t PAD_ATTACK = 0x0010;
constexpr std::uint32_t PAD_INTERACT = 0x0020;
constexpr std::uint32_t PAD_BACK = 0x0040;
constexpr std::uint32_t PAD_MAGIC = 0x0080;
constexpr std::uint32_t PAD_INVENTORY = 0x0100;
constexpr std::uint32_t PAD_PAUSE = 0x0800;
constexpr std::uint32_t PAD_FORWARD = 0x1000;
constexpr std::uint32_t PAD_TURN_RIGHT = 0x2000;
constexpr std::uint32_t PAD_BACKWARD = 0x4000;
constexpr std::uint32_t PAD_TURN_LEFT = 0x8000;

constexpr std::uint8_t ITEM_COLICHEMARDE = 3;
constexpr std::uint8_t ITEM_TRIPLE_FANG = 7;
constexpr std::uint8_t ITEM_FLAME_SWORD = 8;
constexpr std::uint8_t ITEM_SHADOW_BLADE = 9;
constexpr std::uint8_t ITEM_MOONLIGHT_SWORD = 11;
constexpr std::uint8_t ITEM_SKULL_ARMOR = 23;
constexpr std::uint8_t MAP_ATTRIBUTE_PITFALL = 0x3A;
constexpr std::uint8_t MAP_ATTRIBUTE_POISON_HOLE = 0x3F;
// Casting tests for exactly this value, which works because charging is capped at it.
constexpr std::uint16_t MAGIC_CHARGE_FULL = 5000;
// Timers count down through 0 to this value, so 0 is still a running timer.
constexpr std::int16_t TIMER_OFF = -1;
constexpr std::uint8_t WEAPON_MAGIC_OWNER = 10;
constexpr QvEffectType WEAPON_MAGIC_TYPE =
    static_cast<QvEffectType>(QV_EFFECT_COLLISION_TARGET_ACTORS | QV_EFFECT_USE_PLAYER_MAGIC);

// True on the first update of a press only. It relies on player_previous_input being stored after
// all checks of a pass.
bool newly(std::uint32_t input, std::uint32_t bit) { return (input & bit) != 0 && (player_previous_input & bit) == 0; }

// Works on the cell the player is in at the time of the call. Calls come in pairs, -1 before a
// move or load and 1 after, so the old cell is released and the new one taken. Cells outside the
// 100 by 100 grid are skipped.
void adjust_occupancy(int delta) {
  const QvMapCellCoordinates c = player_state.motion_state.map_cell;
  if (c.x < 100 && c.z < 100) collision_adjust_cell_occupancy(c.x, c.z, delta);
}

// Shares a diagonal out so that it is no faster than walking straight. With 180 on both axes the
// length is 254, each share is 32400 / 254 = 127, and together they come to 179. The square loses
// the sign, so it is put back. The length must not be 0.
int signed_square_share(int v, int length) {
  const int share = v * v / length;
  return v < 0 ? -share : share;
}

// One axis: the analog input when it drives the axis, else the buttons.
std::int16_t axis_value(qv::AnalogAxis axis, std::int16_t value, qv::AnalogRates rates, bool up, bool down, int step,
                        int limit, int release) {
  if (const std::optional<std::int32_t> driven = qv::host_analog_velocity(axis, value, rates))
    return static_cast<std::int16_t>(*driven);
  return player_axis_step(value, up, down, step, limit, release);
}

// Brings everything that hangs on the loaded state back in line: caches and sounds are released
// before the floor loads, and the previous cell is copied after the position sync. The weapon and
// spell are set again from their ids, which also renews the pointer to the spell's record and
// clears the magic charge.
void rebuild_after_load() {
  animation_cache_release_all();
  audio_close_vab(&audio_state);
  map_load_floor_wrapper();
  player_sync_position_to_map();
  player_state.previous_map_cell = player_state.motion_state.map_cell;
  player_equip_weapon(player_state.equipped_weapon_id);
  player_select_magic(player_state.selected_magic_id);
}

void quick_requests(qv::QuickRequest request) {
  QvPlayerState& p = player_state;
  if (qv::classic_mode || qv::coop_world_in_play()) return;
  // The mods' confirmation comes last, so it is not asked for when the load is ruled out anyway.
  if (request == qv::QuickRequest::Load && p.update_state != QV_PLAYER_UPDATE_RECOVERY_FADE &&
      qv::mods_quick_load_confirmed()) {
    // Kept from before the read, which may replace the update state.
    const std::uint8_t kept = p.update_state;
    adjust_occupancy(-1);
    const char* message = "No quick save to load (F2 saves)";
    // Set beforehand, so that a read which fails without giving a reason is reported as a missing
    // save.
    save_system_quick_read_result = qv::SAVE_MISSING;
    if (save_system_quick_read()) {
      // Level 0 undoes the darkening of a death that was under way: colours, fog and HUD go back
      // to their values from before it.
      if (kept == QV_PLAYER_UPDATE_DYING) player_death_apply_visual_fade(&player_death_saved_color_matrix, 0);
      rebuild_after_load();
      player_clear_motion();
      message = "Quick loaded";
    } else if (save_system_quick_read_result == qv::SAVE_REFUSED) {
      message = "The quick save is damaged and cannot be loaded; it was left as it is";
    } else if (save_system_quick_read_result != qv::SAVE_MISSING) {
      message = "The quick save cannot be read";
    }
    // Done on success and failure alike, to match the -1 above.
    adjust_occupancy(1);
    qv::host_show_message(message);
  } else if (request == qv::QuickRequest::Save) {
    // Refused during damage frames and the death states, so a quick save holds a player in the
    // normal state.
    if (p.update_state != QV_PLAYER_UPDATE_NORMAL) {
      qv::host_show_message("Cannot quick save right now");
    } else {
      // Must come before the write for the save to take in the current state of the floor.
      map_world_state_persist();
      if (save_system_quick_write()) {
        qv::host_show_message("Quick saved");
      } else if (const char* why = save_system_write_refusal(); why[0] != 0) {
        // Static, so the text outlives this call; longer reasons are cut to fit.
        static char failed[128];
        std::snprintf(failed, sizeof failed, "Quick save failed: %s", why);
        qv::host_show_message(failed);
      } else {
        qv::host_show_message("Quick save failed");
      }
    }
  }
}

// A press of magic releases a charged swing's weapon magic or casts the charged spell; otherwise
// the selected spell charges.
void player_magic_step(std::uint32_t input) {
  QvPlayerState& p = player_state;
  if (newly(input, PAD_MAGIC)) {
    if (p.weapon_attack_fully_charged == QV_WEAPON_ATTACK_FULL_CHARGE) {
      // Cleared at once, so one charged swing gives one release.
      p.weapon_attack_fully_charged = QV_WEAPON_ATTACK_NORMAL_CHARGE;
      const int phase = p.weapon_attack_phase;
      // 437 / 2^17 is a division by about 300: at phase 2400 it gives 5 and at 900 it gives 10.
      const int left = ((3900 - phase) * 437) >> 17;  // swing steps still to come
      int shots = -1;
      switch (p.equipped_weapon_id) {
        case ITEM_COLICHEMARDE:
          // Pressing early in the swing pays: 22 shots at phase 900 and 12 at 2400.
          if (phase >= 900 && phase <= 2400) shots = left * 2 + 2;
          break;
        case ITEM_TRIPLE_FANG:
        case ITEM_MOONLIGHT_SWORD:
          if (phase >= 2400 && phase <= 3900) shots = 1;
          break;
        case ITEM_FLAME_SWORD:
          // Gives 6 shots at phase 2400 and 1 at 3900.
          if (phase >= 2400 && phase <= 3900) shots = left + 1;
          break;
        default:
          break;
      }
      if (shots >= 0) {
        // A delay of 1 means ready, so the first shot leaves later in this same pass. The return
        // keeps the press from casting the spell as well.
        p.weapon_magic_delay = 1;
        p.weapon_magic_shots_remaining = static_cast<std::uint8_t>(shots);
        return;
      }
    }
    const QvMagicRecord* spell = p.selected_magic_id < QV_MAGIC_RECORD_COUNT
                                     ? &effect_state.magic.entries[p.selected_magic_id]
                                     : nullptr;
    if (spell != nullptr && p.magic_charge == MAGIC_CHARGE_FULL) {
      // A full spell charge ends weapon shots still waiting, even if the MP then turn out too low.
      p.weapon_magic_shots_remaining = 0;
      p.weapon_magic_delay = 0;
      int cost = spell->mp_cost;
      if (p.equipped_accessory_id == QV_ITEM_WIND_BLADE_BRACELET && p.selected_magic_id == QV_MAGIC_WIND_CUTTER)
        cost >>= 1;
      // Without enough MP the charge stays full, so a later press can try again.
      if (p.vitals.current_mp >= cost) {
        p.vitals.current_mp = static_cast<std::uint16_t>(p.vitals.current_mp - cost);
        magic_cast();
        p.magic_charge = 0;
      }
    }
    p.weapon_attack_fully_charged = QV_WEAPON_ATTACK_NORMAL_CHARGE;
  } else if (p.selected_magic_id < QV_MAGIC_RECORD_COUNT) {
    const QvMagicRecord& spell = effect_state.magic.entries[p.selected_magic_id];
    // Charging goes on in updates without a fresh press, so holding the button does not stop it.
    // The growth depends on effective magic and the spell's charge rate.
    const std::uint16_t grown =
        static_cast<std::uint16_t>(p.magic_charge + 2 * fixed6_ratio_step(p.magic, spell.charge_rate));
    p.magic_charge = std::min(grown, MAGIC_CHARGE_FULL);
  }
}

// Handles interaction, walking, turning, looking, attacking and magic, in that order. The move
// uses the yaw from before this update's button turn.
void walking_step(std::uint32_t input) {
  QvPlayerState& p = player_state;
  QvPlayerMotionState& m = p.motion_state;
  const qv::AutomapSnapshot* shown = qv::automap_snapshot();
  const int front = map_player_front(&p.camera_position, &p.camera_rotation);
  const bool reached = qv::messages_reach(shown->floor, shown->player_x, shown->player_z, shown->player_yaw,
                                          static_cast<qv::PlayerFront>(front));
  if (newly(input, PAD_INTERACT)) {
    if (reached) qv::messages_open_reached();
    map_interaction_dispatch(&p.camera_position, &p.camera_rotation);
  }

  const qv::PlayOverrides& overrides = *qv::host_play_overrides();
  const bool slowed = (p.status_effect_flags & QV_PLAYER_STATUS_SLOWED) != 0;
  // Being slowed replaces the speed setting rather than scaling it; otherwise 1000 permille gives
  // 180.
  const int v = slowed ? 36 : overrides.top_permille * 180 / 1000;
  const int t = slowed ? 5 : 28;
  player_movement_velocity_limit = v;
  player_turn_step_limit = t;
  // At 180, walking gains 45 an update and is at full speed after four, but loses 22 and takes
  // nine to stop. Strafing stops in four.
  m.forward_velocity = axis_value(qv::AnalogAxis::Walk, m.forward_velocity, {v, v / 4}, input & PAD_FORWARD,
                                  input & PAD_BACKWARD, v / 4, v, v / 8);
  m.strafe_velocity = axis_value(qv::AnalogAxis::Strafe, m.strafe_velocity, {v, v / 4}, input & PAD_STRAFE_RIGHT,
                                 input & PAD_STRAFE_LEFT, v / 4, v, v / 4);

  const int s = m.strafe_velocity;
  const int f = m.forward_velocity;
  const int length = qv::length_square_root(static_cast<std::uint32_t>(s * s + f * f));
  int s2 = 0, f2 = 0;
  // Standing still has length 0, which would be divided by below.
  if (static_cast<std::int16_t>(length) != 0) {
    s2 = signed_square_share(s, length);
    f2 = signed_square_share(f, length);
  }
  m.movement_speed = static_cast<std::uint16_t>(qv::length_square_root(static_cast<std::uint32_t>(s2 * s2 + f2 * f2)));
  const int yaw = p.camera_rotation.vy;
  const int speed = overrides.move_permille;
  // Moves are given as a positive distance and a direction, hence four cases. A full circle is
  // 4096, so flipping 0x800 turns half way round: yaw 3000 becomes 952.
  if (f2 > 0) player_move_horizontal(yaw, f2 * speed / 1000);
  if (f2 < 0) player_move_horizontal((yaw & 0xFFF) ^ 0x800, -f2 * speed / 1000);
  if (s2 > 0) player_move_horizontal((yaw + 3072) & 0xFFF, s2 * speed / 1000);
  if (s2 < 0) player_move_horizontal((yaw + 1024) & 0xFFF, -s2 * speed / 1000);
  player_update_view_bob();

  m.yaw_step = axis_value(qv::AnalogAxis::Turn, m.yaw_step, {t, t / 4}, input & PAD_TURN_LEFT, input & PAD_TURN_RIGHT,
                          t / 4, t, t / 4);
  // The mask wraps both ways: yaw 10 with a step of -28 becomes 4078.
  p.camera_rotation.vy =
      static_cast<std::int16_t>((p.camera_rotation.vy + m.yaw_step * overrides.turn_permille / 1000) & 0xFFF);
  // Rises 3, 6, 9, 10 while held.
  m.pitch_step = axis_value(qv::AnalogAxis::Pitch, m.pitch_step, {10, 3}, input & PAD_LOOK_DOWN, input & PAD_LOOK_UP,
                            3, 10, 2);
  p.camera_rotation.vx = static_cast<std::int16_t>(
      std::clamp(p.camera_rotation.vx + m.pitch_step, -qv::player_pitch_limit, qv::player_pitch_limit));

  if (newly(input, PAD_ATTACK)) player_begin_weapon_attack();
  // This armour shuts off spell charging and casting as well as the release of weapon magic.
  if (p.equipped_body_armor_id != ITEM_SKULL_ARMOR) player_magic_step(input);
}
}  // namespace

namespace {
// The launch point of a weapon's magic: 200 aside, 200 below and 400 ahead of the eye.
VECTOR weapon_magic_launch_point() {
  const QvPlayerState& p = player_state;
  MATRIX m{};
  matrix_set_rotation_yxz({static_cast<std::int16_t>(-p.camera_rotation.vx), p.camera_rotation.vy,
                           static_cast<std::int16_t>(-p.camera_rotation.vz), 0},
                          m);
  const VECTOR offset = qv::matrix_apply_rotation(m, {200, 200, 400, 0});
  return {qv::wrap_add(p.camera_position.vx, offset.vx), qv::wrap_add(p.camera_position.vy, offset.vy),
          qv::wrap_add(p.camera_position.vz, offset.vz), 0};
}

// Homing shots take the target's index in the actor array as their mode, so the pointer must come
// from that array.
std::uint8_t target_mode(const QvActor* target) {
  if (target == nullptr) return QV_EFFECT_HOMING_WANDER;
  return static_cast<std::uint8_t>(target - actor_state.actors);
}

// Counts the darkness down and draws it: a fade in from 1000 to 969, full dark down to 33, then a
// fade out. With the timer off, the fog goes back to its normal distance.
void darkness() {
  QvPlayerState& p = player_state;
  QvRenderState& r = game_graphics_runtime.render_state;
  std::int16_t& t = p.darkness_timer;
  if (t == TIMER_OFF) {
    fog_set_near(&r, 11000);
    return;
  }
  int used = t;
  // A darkness whose flag was cleared early, by a cure or a restart, skips to the fade-out at 32
  // instead of ending abruptly. Below 33 the count runs on without the flag.
  if ((p.status_effect_flags & QV_PLAYER_STATUS_DARKNESS) != 0 || t < 33) {
    const int old = t;
    t = static_cast<std::int16_t>(t - 1);
    if (old == 0) {
      t = TIMER_OFF;
      p.status_effect_flags &= ~QV_PLAYER_STATUS_DARKNESS;
      return;
    }
  } else {
    t = 31;
    used = 32;
  }
  MATRIX dark{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) dark.m[row][column] = player_darkness_color_matrix[row][column];
  // e is the share of normal light in 32nds: 1000 gives 31, 969 gives 0 and 1 gives 32. Between
  // the two fades it is negative, which means full dark.
  const int e = used >= 969 ? used - 969 : 33 - used;
  if (e < 0) {
    r.lighting.color = dark;
    fog_set_near(&r, 5000);
  } else {
    lighting_set_color_matrix(&r, dark, color_matrix_table[QV_GAME_COLOR_DEFAULT], e * 128);
    fog_interpolate_near(&r, 5000, 11000, e * 128);
  }
}

void damage_frames() {
  QvPlayerState& p = player_state;
  if (p.update_state >= QV_PLAYER_DAMAGE_FRAME_FIRST && p.update_state <= QV_PLAYER_DAMAGE_FRAME_7) {
    // Read before the state moves on, since the state is the index.
    p.view_rotation_offset = player_damage_view_rotation_offsets[p.update_state];
    lighting_set_active_color_matrix(QV_GAME_COLOR_DAMAGE);
    p.update_state = static_cast<QvPlayerUpdateState>(p.update_state + 1);
  } else if (p.update_state >= QV_PLAYER_DAMAGE_FRAME_END && p.update_state < QV_PLAYER_UPDATE_RECOVERY_FADE) {
    p.update_state = QV_PLAYER_UPDATE_NORMAL;
    p.view_rotation_offset = player_damage_view_rotation_offsets[0];
    // A blow that took the last HP leads to death here, after its frames have played. The state is
    // set to normal first; set afterwards, it would overwrite the dying state.
    if (p.vitals.current_hp == 0) player_death_begin();
  }
}

// An interval of 0 means no effect and must not reach the modulo.
bool divides(std::uint16_t interval, std::uint32_t ticks) { return interval != 0 && ticks % interval == 0; }

// All pieces share one tick counter but act on their own: two pieces with an interval of 50 both
// give 1 HP at ticks 0, 50, 100.
void equipment_effects() {
  QvPlayerState& p = player_state;
  const std::uint32_t ticks = p.equipment_effect_ticks;
  if (p.equipped_weapon_id != QV_OBJECT_NONE) {
    if (const QvWeaponRecord* w = equipment_weapon_record(p.equipped_weapon_id)) {
      if (divides(w->hp_regen_interval, ticks)) player_adjust_hp(1);
      if (divides(w->mp_regen_interval, ticks)) player_adjust_mp(1);
    }
  }
  for (std::uint8_t id : {p.equipped_head_armor_id, p.equipped_body_armor_id, p.equipped_shield_id,
                          p.equipped_arm_armor_id, p.equipped_leg_armor_id}) {
    const QvArmorRecord* a = id == QV_OBJECT_NONE ? nullptr : equipment_armor_record(id);
    if (a == nullptr) continue;
    if (divides(a->hp_regen_interval, ticks)) player_adjust_hp(1);
    if (divides(a->hp_drain_interval, ticks)) {
      // Mods may change the drain, and 0 leaves HP alone.
      const int d = qv::mods_player_drained(qv::HpDrain::Equipment, 1);
      if (d != 0) player_adjust_hp(-d);
    }
  }
  ++p.equipment_effect_ticks;
}

void floor_attributes() {
  const std::uint8_t attribute = player_current_map_attribute();
  if (attribute == MAP_ATTRIBUTE_POISON_HOLE) {
    // With all attacks at 0 the call takes no HP and serves only to roll for poison.
    player_apply_damage(0, 0, 0, QV_PLAYER_STATUS_POISON, 0, 0, 4096, 10);
  } else if (attribute == MAP_ATTRIBUTE_PITFALL && player_state.update_state == QV_PLAYER_UPDATE_NORMAL) {
    // The blow starts the damage frames, and the check for the normal state then holds off the
    // next one until they end.
    player_apply_damage(5, 3, 5, QV_PLAYER_STATUS_NONE, 0, 0, 4096, 10);
  }
}

void clear_flag(QvPlayerStatusFlags flag) {
  player_state.status_effect_flags &= ~flag;
}

// Runs the slow, poison, curse and fire defence timers. The first three also stop when their flag
// has been cleared elsewhere, which is how a restart ends them.
void status_timers() {
  QvPlayerState& p = player_state;
  const auto has = [&](QvPlayerStatusFlags flag) { return (p.status_effect_flags & flag) != 0; };
  if (p.slowed_timer != TIMER_OFF) {
    if (!has(QV_PLAYER_STATUS_SLOWED)) {
      p.slowed_timer = TIMER_OFF;
    } else if (p.slowed_timer-- == 0) {
      p.slowed_timer = TIMER_OFF;
      clear_flag(QV_PLAYER_STATUS_SLOWED);
    }
  }
  if (p.poison_timer != TIMER_OFF) {
    // Either way of ending, run out or cured, gives -1 and clears the flag below.
    p.poison_timer = has(QV_PLAYER_STATUS_POISON) ? static_cast<std::int16_t>(p.poison_timer - 1) : TIMER_OFF;
    if (p.poison_timer == TIMER_OFF) {
      clear_flag(QV_PLAYER_STATUS_POISON);
    } else {
      // Drains once in 20 updates: a timer of 600 takes HP at 580, 560 and on down to 0, 30 times
      // in all. The damage colour shows on the drain update and the one before it.
      const int r = p.poison_timer % 20;
      if (r <= 1) lighting_set_active_color_matrix(QV_GAME_COLOR_DAMAGE);
      if (r == 0) {
        const int d = qv::mods_player_drained(qv::HpDrain::Poison, 1);
        if (d != 0) player_adjust_hp(-d);
      }
    }
  }
  if (p.curse_timer != TIMER_OFF) {
    // 0 rather than off, so the block below still recalculates and gives back the lost power; the
    // decrement then reaches -1.
    if (!has(QV_PLAYER_STATUS_CURSE)) p.curse_timer = 0;
    // Still 600 means that no update has counted it yet, so the curse's loss of power is brought
    // in now.
    if (p.curse_timer == 600) player_recalculate_combat_stats();
    if (p.curse_timer == 0) {
      clear_flag(QV_PLAYER_STATUS_CURSE);
      player_recalculate_combat_stats();
    }
    p.curse_timer = static_cast<std::int16_t>(p.curse_timer - 1);
  }
  if (p.fire_defense_timer != TIMER_OFF) {
    if (p.fire_defense_timer == 500) player_recalculate_combat_stats();
    if (p.fire_defense_timer == 0) {
      clear_flag(QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST);
      player_recalculate_combat_stats();
    }
    // Set after the poison colour, so it covers that flash while the boost lasts.
    lighting_set_active_color_matrix(QV_GAME_COLOR_DEFENSE_EFFECT);
    p.fire_defense_timer = static_cast<std::int16_t>(p.fire_defense_timer - 1);
  }
}
}  // namespace

void player_update_reset_module_state() {
  qv::restore_initial_value(player_previous_input);
  qv::restore_initial_value(player_movement_velocity_limit);
  qv::restore_initial_value(player_turn_step_limit);
  qv::restore_initial_value(player_damage_view_rotation_offsets);
  qv::restore_initial_value(player_darkness_color_matrix);
}

// Up wins when both are pressed. Release stops at 0 instead of overshooting: 10 with a release of
// 45 gives 0. A lowered limit bites at once while held, so 180 drops to 36 when the player is
// slowed.
std::int16_t player_axis_step(std::int16_t value, bool up, bool down, int step, int limit, int release) {
  if (up) return static_cast<std::int16_t>(std::min(value + step, limit));
  if (down) return static_cast<std::int16_t>(std::max(value - step, -limit));
  if (value > 0) return static_cast<std::int16_t>(std::max(value - release, 0));
  return static_cast<std::int16_t>(std::min(value + release, 0));
}

// Fires the weapon shots that player_magic_step queued. A delay of 0 means idle, 1 means ready,
// and a larger one is counted down first.
void player_update_weapon_magic() {
  QvPlayerState& p = player_state;
  if (p.weapon_magic_delay == 0) return;
  if (p.weapon_magic_delay > 1) {
    --p.weapon_magic_delay;
    return;
  }
  if (p.weapon_magic_shots_remaining == 0) return;
  // Uses the effective values, so a curse or a ring can decide whether the weapon's magic works.
  const auto both_at_least = [&](int n) { return p.physical_power >= n && p.magic >= n; };
  int entry = -1;
  std::uint8_t next_delay = 0;
  bool aimed = false;
  switch (p.equipped_weapon_id) {
    case ITEM_COLICHEMARDE:
      if (both_at_least(60)) entry = 8, next_delay = 1;
      break;
    case ITEM_TRIPLE_FANG:
      if (both_at_least(80)) entry = 20, next_delay = 3, aimed = true;
      break;
    case ITEM_FLAME_SWORD:
      // Tied to knowing Fire Ball, not to power and magic.
      if (effect_state.magic.entries[QV_MAGIC_FIRE_BALL].learned == QV_MAGIC_LEARNED) entry = 5, next_delay = 2;
      break;
    case ITEM_MOONLIGHT_SWORD:
      if (both_at_least(80)) entry = 18, next_delay = 3, aimed = true;
      break;
    default:
      break;
  }
  // The weapon's condition is not met, so the rest of the volley is dropped.
  if (entry < 0) {
    p.weapon_magic_shots_remaining = 0;
    p.weapon_magic_delay = 2;
    return;
  }
  p.weapon_magic_delay = next_delay;
  const QvMagicRecord& record = effect_state.magic.entries[entry];
  // A shot without the MP for it is used up all the same, so the volley runs out instead of
  // waiting.
  if (p.vitals.current_mp < record.mp_cost) {
    --p.weapon_magic_shots_remaining;
    return;
  }
  // A volley is paid for once, by its last shot, although each shot needs the MP to be there.
  const bool last = p.weapon_magic_shots_remaining == 1;
  if (last) p.vitals.current_mp = static_cast<std::uint16_t>(p.vitals.current_mp - record.mp_cost);

  const VECTOR launch = weapon_magic_launch_point();
  SVECTOR direction = p.camera_rotation;
  std::uint8_t mode = 0;
  // Shots before the last of an unaimed volley search a narrow cone and scatter at random. The
  // last shot, and aimed weapons, search a wider cone and fly straight along the view.
  if (!aimed && !last) {
    actor_state.player_magic_target =
        actor_pool_find_target_in_cone(p.camera_position, p.camera_rotation.vy, 20000, 341, nullptr);
    direction.vx = static_cast<std::int16_t>(direction.vx + (qv::random_next() >> 9) - 4);
    direction.vy = static_cast<std::int16_t>(direction.vy + (qv::random_next() >> 9) - 4);
    mode = p.weapon_magic_shots_remaining & 1;
  } else {
    actor_state.player_magic_target =
        actor_pool_find_target_in_cone(p.camera_position, p.camera_rotation.vy, 20000, 1365, nullptr);
    mode = target_mode(actor_state.player_magic_target);
  }
  SVECTOR velocity{};
  pitch_yaw_to_forward_vector(direction, velocity);
  // Sets the speed: a forward component of 4096 becomes 900.
  vector3s_scale_shift12(900, velocity);
  switch (p.equipped_weapon_id) {
    case ITEM_COLICHEMARDE:
      effect_spawn_light_needle(WEAPON_MAGIC_OWNER, WEAPON_MAGIC_TYPE, launch, velocity, p.camera_rotation,
                                QV_EFFECT_SOUND_PLAY);
      break;
    case ITEM_TRIPLE_FANG: {
      // Three shots side by side in height, 300 apart. They share one velocity and differ in tilt,
      // and only the middle one plays the sound.
      effect_spawn_homing_projectile(WEAPON_MAGIC_OWNER, WEAPON_MAGIC_TYPE, launch, velocity, Normal,
                                     p.camera_rotation, mode, QV_EFFECT_SOUND_PLAY);
      SVECTOR raised = p.camera_rotation;
      raised.vx = static_cast<std::int16_t>(raised.vx + 64);
      SVECTOR lowered = p.camera_rotation;
      lowered.vx = static_cast<std::int16_t>(lowered.vx - 64);
      effect_spawn_homing_projectile(WEAPON_MAGIC_OWNER, WEAPON_MAGIC_TYPE,
                                     {launch.vx, launch.vy + 300, launch.vz, 0}, velocity, Normal, raised, mode,
                                     QV_EFFECT_SOUND_SILENT);
      effect_spawn_homing_projectile(WEAPON_MAGIC_OWNER, WEAPON_MAGIC_TYPE,
                                     {launch.vx, launch.vy - 300, launch.vz, 0}, velocity, Normal, lowered, mode,
                                     QV_EFFECT_SOUND_SILENT);
      break;
    }
    case ITEM_FLAME_SWORD:
      effect_spawn_fire_ball(WEAPON_MAGIC_OWNER, WEAPON_MAGIC_TYPE, launch, velocity);
      break;
    case ITEM_MOONLIGHT_SWORD:
      effect_spawn_moonlight_projectile(WEAPON_MAGIC_OWNER, WEAPON_MAGIC_TYPE, launch, velocity, p.camera_rotation);
      break;
    default:
      break;
  }
  --p.weapon_magic_shots_remaining;
}

void player_restore_loaded_game() { rebuild_after_load(); }

// Runs a loader and rebuilds the floor if it succeeds. On failure nothing is rebuilt, so the
// loader must then leave the game as it was.
bool player_replace_game(bool (*loader)()) {
  QvPlayerState& p = player_state;
  const std::uint8_t kept = p.update_state;
  adjust_occupancy(-1);
  const bool loaded = loader();
  if (loaded) {
    // Lifts the darkening of the death that the loaded game replaces.
    if (kept == QV_PLAYER_UPDATE_DYING) player_death_apply_visual_fade(&player_death_saved_color_matrix, 0);
    rebuild_after_load();
    player_clear_motion();
  }
  adjust_occupancy(1);
  return loaded;
}

void qv_game_player_update() {
  QvPlayerState& p = player_state;
  const std::uint32_t raw = qv::host_read_buttons();
  const qv::LookSteps look = qv::host_take_look();
  // Comes before the state checks, so a dying player can quick load and the checks below see the
  // loaded state.
  quick_requests(qv::host_take_quick_request());

  if (qv::coop_player_down()) {
    qv::messages_box_close();
    qv::coop_down_update(newly(raw, PAD_ATTACK) || newly(raw, PAD_INTERACT));
    // Keeps a button held while down from counting as a fresh press later.
    player_previous_input = raw;
    return;
  }
  if (p.update_state == QV_PLAYER_UPDATE_RECOVERY_FADE) {
    qv::messages_box_close();
    player_death_update_reverse_fade();
    return;
  }
  if (p.update_state == QV_PLAYER_UPDATE_DYING) {
    qv::messages_box_close();
    player_death_update();
    return;
  }

  // Taken out before anything can change the cell; the matching 1 below follows all movement and a
  // load from the menu.
  adjust_occupancy(-1);
  p.camera_rotation.vy = static_cast<std::int16_t>((p.camera_rotation.vy + look.yaw) & 0xFFF);
  p.camera_rotation.vx = static_cast<std::int16_t>(
      std::clamp(p.camera_rotation.vx + look.pitch, -qv::player_pitch_limit, qv::player_pitch_limit));
  if ((raw & PAD_PAUSE) != 0) display_show_system_screen(QV_SYSTEM_SCREEN_PAUSE);
  // The inventory button acts as Back and hides all other buttons for this pass.
  const std::uint32_t input = (raw & PAD_INVENTORY) != 0 ? PAD_BACK : raw;

  bool skip_motion = false;
  if (qv::messages_box_open()) {
    menu_message_box_input(input, player_previous_input);
    // Reading a message stops the walk at once, while the vertical motion and the status timers
    // below go on.
    player_clear_motion();
  } else if (newly(input, PAD_BACK) && p.weapon_attack_phase == QV_WEAPON_ATTACK_IDLE) {
    // Opened on a fresh press and between swings only.
    const QvMenuRootResult result = menu_open_root();
    if (const std::uint8_t* item = std::get_if<std::uint8_t>(&result)) {
      player_use_item(static_cast<QvObjectId>(*item));
    } else if (std::get<QvMenuAction>(result) == QvMenuAction::ReturnToIntro) {
      game_result = ReturnToIntro;
      return;
    } else if (std::get<QvMenuAction>(result) == QvMenuAction::GameLoaded) {
      // The menu has already read the save; what remains is rebuilding the floor around it.
      player_restore_loaded_game();
    }
    // Stored here because the block below, which normally does it, is skipped.
    player_previous_input = input;
    skip_motion = true;
  } else {
    walking_step(input);
  }
  if (!skip_motion) {
    player_update_weapon_magic();
    // Follows the walking step and the message box, which both compare against the old value.
    player_previous_input = input;
    player_update_vertical_motion();
  }

  adjust_occupancy(1);
  player_update_weapon_attack();
  // Gives the steps below a clean start each pass; without it a damage or defence colour would
  // stay on after its effect ended.
  lighting_set_active_color_matrix(QV_GAME_COLOR_DEFAULT);
  darkness();
  damage_frames();
  equipment_effects();
  floor_attributes();
  status_timers();
  if (p.equipped_weapon_id == ITEM_SHADOW_BLADE) lighting_apply_shadow_blade_environment();
  // Comes last, so its lighting goes over the effects above.
  if (p.illusion_staff_timer != TIMER_OFF) {
    p.illusion_staff_timer = static_cast<std::int16_t>(p.illusion_staff_timer - 1);
    lighting_apply_illusion_staff_effect();
  }
}
