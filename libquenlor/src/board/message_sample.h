// libquenlor/src/board/message_sample.h: chooses which of a floor's offered messages are shown: own ones
// always, those shown last time again, then new ones drawn by a seeded, good-weighted lottery under
// a total limit and a limit per block of cells.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace quenlor {
struct MessageSampleShape {
  std::int32_t block = 8;      // side of a block in cells; below 2 means single cells
  std::int32_t per_block = 2;  // most messages drawn or kept in one block
  std::int32_t total = 24;     // most messages drawn or kept in all
};

struct OfferedMessage {
  std::uint64_t id = 0;
  std::int32_t x = 0, z = 0;  // cell
  std::uint32_t good = 0;
  bool own = false;
};

class MessageSample {
 public:
  MessageSample(std::uint64_t seed, MessageSampleShape shape);
  // The ids to show, in show order: kept from last time, then own, then newly drawn. Remembers the
  // kept and drawn ids for the next call.
  std::vector<std::uint64_t> shown(std::span<const OfferedMessage> offered);
  void clear() { m_kept.clear(); }

 private:
  MessageSampleShape m_shape;
  std::uint64_t m_seed;
  std::vector<std::uint64_t> m_kept;
};
}  // namespace quenlor
