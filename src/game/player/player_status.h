// src/game/player/player_status.h: the player's status effect flags, which creatures also carry.
#pragma once
#include <cstdint>

// The player's status effects; the bits above the five are kept as they are.
enum QvPlayerStatusFlags : std::uint16_t {
  QV_PLAYER_STATUS_NONE = 0,
  QV_PLAYER_STATUS_CURSE = 1,
  QV_PLAYER_STATUS_DARKNESS = 2,
  QV_PLAYER_STATUS_POISON = 4,
  QV_PLAYER_STATUS_SLOWED = 8,
  QV_PLAYER_STATUS_FIRE_DEFENSE_BOOST = 16,
  QV_PLAYER_STATUS_KEEP_UPPER = 65520,
};
constexpr QvPlayerStatusFlags operator|(QvPlayerStatusFlags a, QvPlayerStatusFlags b) {
  return static_cast<QvPlayerStatusFlags>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}
constexpr QvPlayerStatusFlags operator&(QvPlayerStatusFlags a, QvPlayerStatusFlags b) {
  return static_cast<QvPlayerStatusFlags>(static_cast<std::uint16_t>(a) & static_cast<std::uint16_t>(b));
}
constexpr QvPlayerStatusFlags operator~(QvPlayerStatusFlags a) {
  return static_cast<QvPlayerStatusFlags>(static_cast<std::uint16_t>(~static_cast<std::uint16_t>(a)));
}
constexpr QvPlayerStatusFlags& operator|=(QvPlayerStatusFlags& a, QvPlayerStatusFlags b) { return a = a | b; }
constexpr QvPlayerStatusFlags& operator&=(QvPlayerStatusFlags& a, QvPlayerStatusFlags b) { return a = a & b; }
