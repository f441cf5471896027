// tests/support/records_ledger.h: what a stand-in records service keeps and answers: the floors'
// stored records, the answer to each frame a client sends, and a floor's sample for a new
// connection; scripted, it answers a "mine" request as a hostile service would.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "online/client/src/records/record.h"

namespace qvtest {
struct StoredRecord {
  qo::Record record;
  std::uint64_t id = 0;
  std::uint32_t good = 0;
};

// Safe to use from the service's thread and the test's at once.
class RecordsLedger {
 public:
  struct MineAsked {
    qo::Key author{};        // the key the request names
    std::uint32_t floor = 0;  // the floor of the connection it came on
    std::string honest;       // the answer an honest service gives
  };
  // Makes the frames sent in answer to a "mine" request; they may hold the honest answer or not.
  using MineScript = std::function<std::vector<std::string>(const MineAsked& asked)>;

  // The answer frames to one frame a client sent on a connection to the floor: a receipt, the
  // author's records or an error; more than one only where a script says so.
  std::vector<std::string> answer(const std::string& text, std::uint32_t floor);
  // The next "mine" request is answered by the script; later ones honestly again.
  void script_next_mine(MineScript script);
  // The "records" frame a new connection to the floor gets first.
  std::string sample(std::uint32_t floor) const;
  // The next request is answered {"type":"error","code":code}.
  void fail_next(const std::string& code);
  // Stored as if posted (no signature check), so tests can offer forged or foreign records.
  void store(const qo::Record& record, std::uint32_t good = 0);
  std::vector<StoredRecord> records(std::uint32_t floor) const;
  // The "type" of every frame received, in arrival order.
  std::vector<std::string> received() const;

 private:
  std::string answer_locked(const std::string& text);

  mutable std::mutex m_mutex;
  std::string m_fail_code;
  MineScript m_mine_script;
  std::vector<std::pair<std::uint32_t, StoredRecord>> m_stored;  // floor, record; in arrival order
  std::vector<std::string> m_received;
};

// The floor of a records address's path ("/v1/floors/GAME/FLOOR/records..."); none for others.
std::optional<std::uint32_t> records_floor_of(const std::string& target);
}  // namespace qvtest
