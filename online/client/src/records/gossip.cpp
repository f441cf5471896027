// online/client/src/records/gossip.cpp: the binary gossip packets of a floor's peer mesh.
#include "online/client/src/records/gossip.h"

#include <algorithm>
#include <cstddef>

namespace qo {
namespace {
// Builds and reads packets made of a three-byte header and then records in their fixed wire form,
// without separators. Both writers go through packet(); parse_gossip() works out the record count
// from the header and demands the exact total size before it reads a record.
constexpr std::uint8_t GOSSIP_VERSION = 1;
constexpr std::uint8_t KIND_SHOWN = 1;
constexpr std::uint8_t KIND_NEW_RECORD = 2;

// Before the records: version, kind, and the count (shown) or the hops left (new record).
struct GossipHeader {
  std::uint8_t version;
  std::uint8_t kind;
  std::uint8_t count_or_hops;
};
static_assert(sizeof(GossipHeader) == 3 && offsetof(GossipHeader, count_or_hops) == 2);
constexpr std::size_t HEADER_BYTES = sizeof(GossipHeader);
// 3 + 255 * 118 = 30093 bytes, which fits the control channel's 65536 but not the state channel's
// 1100.
static_assert(HEADER_BYTES + MAX_SHOWN_RECORDS * RECORD_WIRE_BYTES == 30093);

std::vector<std::uint8_t> packet(std::uint8_t kind, std::uint8_t count_or_hops,
                                 std::span<const Record> records) {
  std::vector<std::uint8_t> bytes{GOSSIP_VERSION, kind, count_or_hops};
  bytes.reserve(HEADER_BYTES + records.size() * RECORD_WIRE_BYTES);
  for (const Record& record : records) {
    const RecordWire wire = record_write(record);
    bytes.insert(bytes.end(), wire.begin(), wire.end());
  }
  return bytes;
}
}  // namespace

std::vector<std::uint8_t> shown_packet(std::span<const Record> records) {
  // The count has to fit the header's single byte: of 300 records, the first 255 are sent and the
  // rest are left out.
  const std::size_t count = std::min(records.size(), MAX_SHOWN_RECORDS);
  return packet(KIND_SHOWN, static_cast<std::uint8_t>(count), records.first(count));
}

std::vector<std::uint8_t> new_packet(const Record& record, std::uint8_t hops) {
  return packet(KIND_NEW_RECORD, hops, std::span(&record, 1));
}

std::optional<Gossip> parse_gossip(std::span<const std::uint8_t> packet) {
  if (packet.size() < HEADER_BYTES || packet[0] != GOSSIP_VERSION) return std::nullopt;
  Gossip gossip;
  std::size_t count = 0;
  if (packet[1] == KIND_NEW_RECORD) {
    if (packet[2] > MAX_GOSSIP_HOPS) return std::nullopt;
    gossip.kind = Gossip::Kind::new_record;
    gossip.hops = packet[2];
    count = 1;
  } else if (packet[1] == KIND_SHOWN) {
    // A count of 0 is accepted: the packet is then the bare header and the list is empty.
    count = packet[2];
  } else {
    return std::nullopt;
  }
  // Two records need exactly 3 + 2 * 118 = 239 bytes. This test keeps the subspans below inside
  // the packet and refuses trailing bytes.
  if (packet.size() != HEADER_BYTES + count * RECORD_WIRE_BYTES) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<Record> record =
        record_read(packet.subspan(HEADER_BYTES + i * RECORD_WIRE_BYTES, RECORD_WIRE_BYTES));
    // One malformed record refuses the whole packet, including the records already read.
    if (!record) return std::nullopt;
    gossip.records.push_back(*record);
  }
  return gossip;
}
}  // namespace qo
