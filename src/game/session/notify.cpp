// src/game/session/notify.cpp: the on-screen notifications the game queues (picked-up gold, learned magic,
// hazards ahead and the like).
#include "src/game/session/notify.h"

#include "src/game/render/render.h"

void notify_enqueue(std::uint8_t id, std::uint16_t amount) {
  if (id == QV_NOTIFICATION_NONE) return;
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const std::uint8_t slot = g.notification_state.control.queue_head & (QV_NOTIFICATION_CAPACITY - 1);
  if (g.notification_message_ids[slot] != QV_NOTIFICATION_NONE) return;
  g.notification_message_ids[slot] = static_cast<QvNotificationId>(id);
  g.notification_state.message_payloads[slot] = id == QV_NOTIFICATION_GOLD ? amount : 0;
  g.notification_state.control.queue_head = static_cast<std::uint8_t>((slot + 1) & (QV_NOTIFICATION_CAPACITY - 1));
}
