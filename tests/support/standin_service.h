// tests/support/standin_service.h: a stand-in for the online service on 127.0.0.1: the service
// side of the signaling frames, answering by itself as a small room service or scripted by a test,
// and the floors' records service.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/records_ledger.h"

namespace qvtest {
struct StandinRoom {
  std::string room, host;
  int floor = 1, players = 1, most = 4;
};

struct StandinIceServer {
  std::string url, username, credential;
};

struct StandinOptions {
  // On: welcomes, joins, leaves, relays signals, answers "turn", lists rooms and keeps the floors'
  // records by itself. Off: it only accepts connections and records their frames; the test sends
  // every frame.
  bool automatic = true;
  // Off: a floor's records service takes connections and never answers, so that message boards
  // meet only on their floor's mesh.
  bool keeps_records = true;
  std::uint16_t port = 0;  // 0: any free port
  // Both set: the service speaks TLS with this certificate chain and key (PEM files).
  std::string cert_file{}, key_file{};
  // Off: connections are accepted but never answered, not even the WebSocket handshake.
  bool handshake = true;
  std::uint32_t turn_seconds = 600;
  // When not 0: the lifetime given to a room's first member instead (the one that answers the
  // others' connections), so that the later members alone time the moves of their links.
  std::uint32_t first_turn_seconds = 0;
  std::vector<StandinIceServer> ice_servers{};  // the relay servers that "turn" answers name
  std::string turn_error{};  // when set, "turn" is answered with an error frame of this code
  int room_size = 4;
  std::vector<StandinRoom> rooms{};  // listed besides the listed rooms that players opened
};

class StandinService {
 public:
  explicit StandinService(StandinOptions options = {});
  ~StandinService();
  StandinService(const StandinService&) = delete;
  StandinService& operator=(const StandinService&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT", or "https://127.0.0.1:PORT" with TLS.
  std::string base() const;

  // Connections are numbered from 0 in the order they were accepted (handshake done).
  bool wait_for_connections(int count, std::chrono::milliseconds limit);
  std::string target(int connection) const;  // the path and query it asked for
  // The next text frame the client sent on the connection, waiting at most `limit`.
  std::optional<std::string> next_frame(int connection, std::chrono::milliseconds limit);
  void send(int connection, std::string frame);
  void close(int connection);  // a WebSocket close from the service
  // Stops reading the connection: a close from the client is then never answered.
  void hold(int connection);
  // True once the client's side of the connection has gone.
  bool wait_for_gone(int connection, std::chrono::milliseconds limit);
  // What the automatic service's floor records service keeps for the floor.
  std::vector<StoredRecord> records(std::uint32_t floor) const;
  // The floors' records service answers the next "mine" request with the script's frames.
  void script_next_mine(RecordsLedger::MineScript script);

  struct Impl;  // shared with its connections

 private:
  std::unique_ptr<Impl> m_impl;
};

// Writes a fresh test certificate authority and a server certificate it signed for `names` (a
// subject alternative name list such as "IP:127.0.0.1") into `folder`: ca.pem, cert.pem, key.pem.
void write_test_certificates(const std::string& folder, const std::string& names);
}  // namespace qvtest
