// online/client/src/records/gossip.h: the binary gossip packets of a floor's peer mesh: the records a peer
// shows, and a newly posted record passed on for a few hops. Records are not verified here.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "online/client/src/records/record.h"

namespace qo {
constexpr std::size_t MAX_SHOWN_RECORDS = 255;
constexpr std::uint8_t MAX_GOSSIP_HOPS = 3;

struct Gossip {
  enum class Kind : std::uint8_t { shown, new_record };
  Kind kind = Kind::shown;
  std::vector<Record> records;
  std::uint8_t hops = 0;  // 0 for shown packets
};

// The first 255 records. Both writers throw std::invalid_argument for a length above 8.
std::vector<std::uint8_t> shown_packet(std::span<const Record> records);
// The hops are not checked here; receivers refuse 4 or more.
std::vector<std::uint8_t> new_packet(const Record& record, std::uint8_t hops);

std::optional<Gossip> parse_gossip(std::span<const std::uint8_t> packet);
}  // namespace qo
