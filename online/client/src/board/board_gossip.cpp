// online/client/src/board/board_gossip.cpp: the message board client's side of a floor's peer mesh: the
// records it shows each peer that arrives, and the records peers show it or pass on.
#include "online/client/src/board/board_state.h"

#include <cstdio>

#include "online/client/src/encoding/address.h"
#include "online/client/src/encoding/shown_text.h"

namespace qo {
namespace {
// Exchanges records with the other players on a floor's mesh. A peer that arrives is sent one
// packet of records this client can vouch for, and new records are passed from peer to peer with a
// falling hop count. Everything received goes through the same pool as the service's records,
// which checks it and tells whether it was new. A peer that breaks the rules is put in m_ignored,
// and gossip drops its later packets until the floor is left.
const char* const FORGED = "a forged record or one of another area";
}  // namespace

void Board::handle_mesh(const MeshEvent& event) {
  switch (event.kind) {
    case MeshEvent::Kind::peer_here:
      m_peers.insert(event.peer);
      // Each arriving peer gets its packet once, here; records that turn up later reach it through
      // forward.
      send_shown(event.peer);
      break;
    case MeshEvent::Kind::peer_left:
      m_peers.erase(event.peer);
      break;
    case MeshEvent::Kind::packet:
      // Gossip travels on the control channel, number 0, and packets on other channels are
      // dropped.
      if (event.channel == 0) gossip(event.peer, event.data);
      break;
    case MeshEvent::Kind::error:
      std::fprintf(stderr, "[ONLINE] the floor's mesh: %s\n", shown_text(event.text).c_str());
      break;
    case MeshEvent::Kind::joined:
      break;
  }
}

void Board::send_shown(std::uint64_t peer) {
  std::vector<Record> records;
  for (const RecordPool::Held& held : m_pool.held()) {
    if (records.size() >= MAX_SHOWN_RECORDS) break;
    // Records known only from other peers are left out, so this packet holds just what the service
    // sent or this key signed.
    if (m_sampled.count(held.id) || held.record.author == m_signer.public_key()) {
      records.push_back(held.record);
    }
  }
  const std::vector<std::uint8_t> packet = shown_packet(records);
  if (!m_mesh || !m_mesh->send(peer, packet)) {
    std::fprintf(stderr, "[ONLINE] a mesh packet was not sent to %s\n", peer_hex(peer).c_str());
  }
}

// Only incoming packets are affected: the peer stays in m_peers and still gets forwarded records.
// What it sent before the fault stays in the pool.
void Board::ignore(std::uint64_t peer, const char* reason) {
  m_ignored.insert(peer);
  std::fprintf(stderr, "[ONLINE] %s sent %s: its packets are ignored\n", peer_hex(peer).c_str(),
               reason);
}

// Sends to every known peer but `from`, which already has the record. A failed send is logged and
// the rest still get theirs.
void Board::forward(const Record& record, std::uint8_t hops, std::uint64_t from) {
  const std::vector<std::uint8_t> packet = new_packet(record, hops);
  for (std::uint64_t peer : m_peers) {
    if (peer == from) continue;
    if (!m_mesh || !m_mesh->send(peer, packet)) {
      std::fprintf(stderr, "[ONLINE] a mesh packet was not sent to %s\n", peer_hex(peer).c_str());
    }
  }
}

void Board::gossip(std::uint64_t peer, std::span<const std::uint8_t> packet) {
  if (m_ignored.count(peer)) return;
  const std::optional<Gossip> parsed = parse_gossip(packet);
  if (!parsed) return ignore(peer, "a malformed packet");
  if (parsed->kind == Gossip::Kind::new_record) {
    // With a full pool the record is neither kept nor passed on, and the peer is not blamed for
    // it.
    if (m_pool.held().size() >= BOARD_POOL_CAP) return;
    const Record& record = parsed->records.front();
    if (!m_floor || record.floor != *m_floor) return ignore(peer, FORGED);
    const RecordPool::Verdict verdict = m_pool.add(record);
    if (verdict == RecordPool::Verdict::forged) return ignore(peer, FORGED);
    // Only a record new to this client is passed on, so copies arriving by other ways stop here
    // and do not circle.
    if (verdict == RecordPool::Verdict::kept) {
      ++m_records_changes;
      // The hop count includes the step just made. A record received with 3 goes on with 2, the
      // next client sends it with 1, and the one after keeps it without forwarding.
      if (parsed->hops >= 2) forward(record, parsed->hops - 1, peer);
    }
    return;
  }
  // A peer may show its records once; the insert fails for a peer already noted, and that peer is
  // then ignored.
  if (!m_showed.insert(peer).second) return ignore(peer, "a second shown packet");
  for (const Record& record : parsed->records) {
    if (m_pool.held().size() >= BOARD_POOL_CAP) break;
    if (!m_floor || record.floor != *m_floor) return ignore(peer, FORGED);
    const RecordPool::Verdict verdict = m_pool.add(record);
    // One bad record ends the whole packet, but those added before it are kept.
    if (verdict == RecordPool::Verdict::forged) return ignore(peer, FORGED);
    if (verdict == RecordPool::Verdict::kept) ++m_records_changes;
  }
}
}  // namespace qo
