// online/client/src/service/handover.h: the hand-over of a link's "control" packets from its old peer
// connection to the new one, so that they reach the caller in the order the peer sent them.
#pragma once
#include <cstddef>
#include <vector>

namespace qo {
// The peer sends everything before its "moved" marker on the old connection and everything after
// on the new one; what comes on the new one early is held until the marker arrives.
struct Handover {
  enum class From { OLD, NEW };
  bool we_moved = false;    // this side switched its sends and sent "moved"
  bool peer_moved = false;  // the peer's "moved" arrived
  bool seen = false;        // the peer confirmed this side's "moved"
  std::vector<std::vector<std::byte>> held;
  std::size_t held_bytes = 0;

  // The packets to deliver now, in order (none or one).
  std::vector<std::vector<std::byte>> received(From from, std::vector<std::byte> packet);
  // The peer's "moved" arrived: the held packets, in arrival order.
  std::vector<std::vector<std::byte>> peer_has_moved();
};
}  // namespace qo
