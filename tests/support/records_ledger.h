// tests/support/records_ledger.h: what a stand-in records service keeps and answers: the floors'
// stored records, the answer to each frame a client sends, and a floor's sample for a new connection.
#pragma once
#include <cstdint>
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
  // The answer frame to one frame a client sent: a receipt, the author's records or an error.
  std::string answer(const std::string& text);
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
  mutable std::mutex m_mutex;
  std::string m_fail_code;
  std::vector<std::pair<std::uint32_t, StoredRecord>> m_stored;  // floor, record; in arrival order
  std::vector<std::string> m_received;
};

// The floor of a records address's path ("/v1/floors/GAME/FLOOR/records..."); none for others.
std::optional<std::uint32_t> records_floor_of(const std::string& target);
}  // namespace qvtest
