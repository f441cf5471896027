// port/ext/board/message_place.cpp: where a board message lies: the place word of a floor cell and a
// facing, and the cells of the player's position, the cell ahead and the message cell in reach.
#include "port/ext/board/message_place.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::ext {
namespace {
// Turns positions in cells into cell indices, picks the message cell the player can act on, and
// packs a cell with a facing into one 24-bit word. Indices are floored, so -0.5 lies in cell -1,
// and clamped to -1000 to 1000, with NaN at -1000, because converting an unbounded float to an
// integer is undefined. Both packing directions then refuse cells that on_map() rejects.
std::int32_t cell_index(float v) {
  if (std::isnan(v) || v <= -1000.0f) return -1000;
  if (v > 1000.0f) return 1000;
  return static_cast<std::int32_t>(std::floor(v));
}

bool holds(std::span<const MessageCell> cells, MessageCell cell) {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

bool on_map(std::int32_t v) { return v >= 0 && v <= MESSAGE_PLACE_MAX_CELL; }
}  // namespace

MessageCell message_cell_at(float x, float z) { return {cell_index(x), cell_index(z)}; }

MessageCell message_cell_ahead(float x, float z, float angle) {
  // Angle 0 faces +z and a quarter turn faces -x, one cell away.
  return {cell_index(x - std::sin(angle)), cell_index(z + std::cos(angle))};
}

std::optional<MessageCell> message_cell_for_action(std::span<const MessageCell> cells, float x,
                                                   float z, float angle, MessageReach reach) {
  const MessageCell own = message_cell_at(x, z);
  if (holds(cells, own)) return own;
  if (reach == MESSAGE_REACH_OWN_CELL) return std::nullopt;
  const MessageCell ahead = message_cell_ahead(x, z, angle);
  if (holds(cells, ahead)) return ahead;
  return std::nullopt;
}

std::optional<std::uint32_t> message_place_encode(MessageCell cell, float angle) {
  if (!on_map(cell.x) || !on_map(cell.z)) return std::nullopt;
  std::uint32_t facing = 0;
  if (std::isfinite(angle)) {
    const double turns = static_cast<double>(angle) / (2.0 * std::numbers::pi);
    // Subtracting the floor brings negative angles into one turn: -π/2 is -0.25 turns, then 0.75,
    // giving 192. An angle just short of a full turn rounds to 256, which the mask brings back to
    // 0.
    facing = static_cast<std::uint32_t>(std::lround((turns - std::floor(turns)) * 256.0)) & 0xFF;
  }
  // Cell 3, 5 with facing 64 packs to 0x400503.
  return static_cast<std::uint32_t>(cell.x) | static_cast<std::uint32_t>(cell.z) << 8 |
         facing << 16;
}

std::optional<MessagePlace> message_place_decode(std::uint32_t place) {
  if (place > 0xFFFFFF) return std::nullopt;
  const MessageCell cell{static_cast<std::int32_t>(place & 0xFF),
                         static_cast<std::int32_t>(place >> 8 & 0xFF)};
  if (!on_map(cell.x) || !on_map(cell.z)) return std::nullopt;
  return MessagePlace{cell, static_cast<std::uint8_t>(place >> 16 & 0xFF)};
}
}  // namespace qv::ext
