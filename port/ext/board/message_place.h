// port/ext/board/message_place.h: where a board message lies: the place word of a floor cell and a
// facing, and the cells of the player's position, the cell ahead and the message cell in reach.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace qv::ext {
struct MessageCell {
  std::int32_t x = 0, z = 0;
  bool operator==(const MessageCell&) const = default;
};

struct MessagePlace {
  MessageCell cell;
  std::uint8_t facing = 0;  // 256ths of a turn, as the player's angle
};

// 0: the cell ahead may be reached; 1: only the player's own cell (a wall is ahead).
enum MessageReach : std::uint8_t { MESSAGE_REACH_AHEAD = 0, MESSAGE_REACH_OWN_CELL = 1 };

constexpr std::int32_t MESSAGE_PLACE_MAX_CELL = 100;

// Positions are in cells (world units / 2000); angles in radians.
MessageCell message_cell_at(float x, float z);
MessageCell message_cell_ahead(float x, float z, float angle);
// The player's own cell when a message lies there, else the cell ahead when reachable and one lies
// there; none otherwise.
std::optional<MessageCell> message_cell_for_action(std::span<const MessageCell> cells, float x,
                                                   float z, float angle, MessageReach reach);
// None when x or z is outside 0 to 100.
std::optional<std::uint32_t> message_place_encode(MessageCell cell, float angle);
std::optional<MessagePlace> message_place_decode(std::uint32_t place);
}  // namespace qv::ext
