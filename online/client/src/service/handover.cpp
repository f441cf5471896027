// online/client/src/service/handover.cpp: the hand-over of a link's "control" packets from its old peer
// connection to the new one, so that they reach the caller in the order the peer sent them.
#include "online/client/src/service/handover.h"

#include <utility>

namespace qo {
std::vector<std::vector<std::byte>> Handover::received(From from, std::vector<std::byte> packet) {
  std::vector<std::vector<std::byte>> now;
  if (from == From::OLD) {
    if (!peer_moved) now.push_back(std::move(packet));  // late on the old one: dropped
  } else if (peer_moved) {
    now.push_back(std::move(packet));
  } else {
    held_bytes += packet.size();
    held.push_back(std::move(packet));
  }
  return now;
}

std::vector<std::vector<std::byte>> Handover::peer_has_moved() {
  peer_moved = true;
  held_bytes = 0;
  return std::exchange(held, {});
}
}  // namespace qo
