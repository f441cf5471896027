// src/game/notify.h: the on-screen notifications the game queues (picked-up gold, learned magic,
// hazards ahead and the like).
#pragma once
#include <cstdint>

enum QvNotificationId : std::uint8_t {
  QV_NOTIFICATION_LEVEL_UP = 0,
  QV_NOTIFICATION_MAGIC_LEARNED = 1,
  QV_NOTIFICATION_KEY_DOES_NOT_FIT = 4,
  QV_NOTIFICATION_PITFALL = 12,
  QV_NOTIFICATION_CANNOT_CARRY_MORE = 16,
  QV_NOTIFICATION_HIDDEN_DOOR = 17,
  QV_NOTIFICATION_NOTHING_HAPPENS = 18,
  QV_NOTIFICATION_GOLD = 19,
  QV_NOTIFICATION_POISON_HOLE = 23,
  QV_NOTIFICATION_BOTTOMLESS_PIT = 24,
  QV_NOTIFICATION_PHYSICAL_POWER_INCREASED = 30,
  QV_NOTIFICATION_MAGIC_POWER_INCREASED = 31,
  QV_NOTIFICATION_NONE = 255,
};

// Queues a notification in the 8-entry ring of `game_graphics_runtime`; NONE is ignored and a
// message is dropped while the write slot is still taken. Only GOLD shows the amount.
void notify_enqueue(std::uint8_t id, std::uint16_t amount);
