// src/game/player.h: the player's record.
#pragma once
#include <cstdint>

enum QvPlayerStatus : std::uint32_t {
  QV_PLAYER_STATUS_CURSE = 1,
  QV_PLAYER_STATUS_DARKNESS = 2,
  QV_PLAYER_STATUS_POISON = 4,
  QV_PLAYER_STATUS_SLOWED = 8,
  QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST = 16,
};

struct QvPlayerVitals {
  std::uint16_t maximum_hp, current_hp, maximum_mp, current_mp;
};

struct QvPlayerProgressState {
  std::uint8_t level;
  std::uint8_t unknown_01;
  std::int32_t current_floor;  // a QvFloorId
  std::int32_t highest_floor;
};

// For now: only the fields that the frame builder reads; the player's update fills the rest in.
struct QvPlayerState {
  QvPlayerVitals vitals;
  std::int16_t attack_charge_state;
  std::int16_t magic_charge;
  std::uint32_t status_effect_flags;  // QvPlayerStatus bits
  QvPlayerProgressState progress_state;
  std::int32_t audio_effects_enabled;  // the game's own sound options: 0 off, 1 on
  std::int32_t audio_music_enabled;
  std::int32_t hud_gauges_enabled;
  std::int32_t compass_enabled;       // its low byte counts
  std::int32_t camera_position[3];    // x, eye height, z
};

extern QvPlayerState player_state;

constexpr int QV_OTHER_PLAYER_CAPACITY = 3;

// Another player of an online room on the current floor.
struct QvOtherPlayer {
  std::uint64_t id;
  std::int32_t camera_position[3];  // x, foot - 1500, z
  std::int32_t foot_height;
};

// The distance to the point, or -1 when it is out of reach.
int player_distance_to_point(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
                             std::int32_t height);  // trampoline
int qv_game_player_distance_to_point(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t range,
                                     std::int32_t height);
int player_other_distance_to_point(const QvOtherPlayer& other, std::int32_t x, std::int32_t y,
                                   std::int32_t z, std::int32_t range, std::int32_t height);  // trampoline
int qv_game_player_other_distance_to_point(const QvOtherPlayer& other, std::int32_t x, std::int32_t y,
                                           std::int32_t z, std::int32_t range, std::int32_t height);
// Writes up to `capacity` players; returns how many.
int player_others_on_floor(QvOtherPlayer* out, int capacity);
