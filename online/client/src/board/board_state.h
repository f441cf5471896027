// online/client/src/board/board_state.h: the message board client's state and steps behind the qo_board
// functions: the records connection with its requests and answers, posting and rating, the own
// lists and the gossip of the floor's mesh.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "online/client/src/board/board.h"
#include "online/client/src/board/board_mesh.h"
#include "online/client/src/board/board_socket.h"
#include "online/client/src/encoding/log_tally.h"
#include "online/client/src/records/floor_frame.h"
#include "online/client/src/records/gossip.h"
#include "online/client/src/records/record_pool.h"

namespace qo {
// Service records and gossip together: past this the pool drops its oldest records.
constexpr std::size_t BOARD_POOL_CAP = 256;
constexpr std::uint32_t BOARD_LAST_SERIAL = 4294967295u;
// A records connection whose upgrade is not answered in this time is closed.
constexpr std::int64_t BOARD_OPEN_LIMIT_NS = 5'000'000'000;

struct BoardSetup {
  std::string service, game;
  std::filesystem::path key_path;
  std::uint32_t records_seed = 0;
  MeshOpener open_mesh = board_mesh_open;
  std::function<std::int64_t()> now_ns;  // steady clock; the real one when empty
};

// The serial file's value: 0 when missing; none when unreadable or malformed.
std::optional<std::uint32_t> board_read_serial(const std::filesystem::path& path);
bool board_store_serial(const std::filesystem::path& path, std::uint32_t serial);

class Board {
 public:
  enum class Connection : std::uint8_t { none, connecting, open, closed };
  struct OwnRecord {
    Record record;
    std::uint64_t id = 0;
    std::uint32_t good = 0;
    bool posted = false;
    // It never went out to the service (the connection had closed), or went out and had no
    // answer before the connection closed.
    bool unsent = false;
  };

  // Throws on a key or serial file that cannot be used (the caller turns it into null).
  static std::unique_ptr<Board> open(BoardSetup setup);
  ~Board();

  void enter(std::uint32_t floor);
  void leave();
  std::uint64_t post(std::uint32_t place, const std::uint8_t* body, std::uint32_t length);
  void rate(std::uint64_t id);
  void pump();
  int copy_records(qo_record* out, int capacity, int* changed);
  int copy_mine(qo_record* out, int capacity, int* changed);

  // For the gossip and frame handling, and the tests.
  void handle_socket(const SocketEvent& event);
  void handle_mesh(const MeshEvent& event);
  Connection connection() const { return m_connection; }
  const RecordPool& pool() const { return m_pool; }
  const std::set<std::uint64_t>& rated() const { return m_rated; }
  const std::set<std::uint64_t>& ignored() const { return m_ignored; }
  std::uint32_t serial() const { return m_serial; }

 private:
  struct Request {
    enum class Kind : std::uint8_t { post, rate, mine };
    Kind kind = Kind::mine;
    std::uint64_t id = 0;
    std::string text;
  };

  Board(BoardSetup setup, const RecordSigner& signer, std::uint32_t serial);
  void open_records(std::uint32_t floor);
  void drop_socket();  // the records socket and its mailbox, closed at once
  void close_records();
  void request(Request request);
  void send_now(Request request);
  void request_mine();
  void handle_frame(const FloorFrame& frame);
  void handle_mine(const FloorFrame& frame);
  void apply_good(std::uint64_t id, std::uint32_t good);
  // Drops the own records the service has not taken; with `keep_unsent`, not those marked unsent.
  void drop_unposted(bool keep_unsent = false);
  // Marks the own record `id` as not reaching the service, with its log line (once); `sent`: it went
  // out and the connection closed before the service answered, so it may have reached it.
  void mark_unsent(std::uint64_t id, const char* why, bool sent = false);
  void log_summed(std::string_view kind, std::string text);
  std::optional<Request> answered();
  bool own_listed(std::uint64_t id) const;
  void send_shown(std::uint64_t peer);
  void gossip(std::uint64_t peer, std::span<const std::uint8_t> packet);
  void ignore(std::uint64_t peer, const char* reason);
  void forward(const Record& record, std::uint8_t hops, std::uint64_t from);
  std::int64_t now() const;

  BoardSetup m_setup;
  RecordSigner m_signer;
  std::filesystem::path m_serial_path, m_rated_path;
  std::uint32_t m_serial = 0;
  RecordPool m_pool;
  std::optional<std::uint32_t> m_floor;
  std::set<std::uint64_t> m_sampled, m_rated, m_ignored, m_showed, m_peers;
  std::shared_ptr<SocketMailbox> m_mailbox;
  std::unique_ptr<BoardSocket> m_socket;
  Connection m_connection = Connection::none;
  std::deque<Request> m_queued, m_unanswered;
  std::vector<OwnRecord> m_pending, m_mine;
  std::int64_t m_mine_asked_ns = 0;
  std::int64_t m_opened_ns = 0;
  std::unique_ptr<BoardMesh> m_mesh;
  std::uint64_t m_records_changes = 1, m_records_seen = 0;
  std::uint64_t m_mine_changes = 1, m_mine_seen = 0;
  LogTally m_tally;
};
}  // namespace qo
