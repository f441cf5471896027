// tests/support/records_stand_in.h: a stand-in for the online service's floor records endpoint on
// 127.0.0.1: hands each new connection the floor's records, stores posts and ratings, lists an
// author's records, and lets a test hold connections before they open, fail the next request or
// script a hostile answer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/client/src/records/record.h"
#include "tests/support/records_ledger.h"

namespace qvtest {
class RecordsStandIn {
 public:
  RecordsStandIn();
  ~RecordsStandIn();
  RecordsStandIn(const RecordsStandIn&) = delete;
  RecordsStandIn& operator=(const RecordsStandIn&) = delete;

  std::string address() const;  // "http://127.0.0.1:PORT", as QV_ONLINE_SERVICE takes it
  // While held, new connections wait before the WebSocket opens.
  void hold(bool held);
  // The next request on any connection is answered {"type":"error","code":code}.
  void fail_next(const std::string& code);
  // The next "mine" request is answered with the script's frames.
  void script_next_mine(RecordsLedger::MineScript script);
  // Stored as if posted (no signature check), so tests can offer forged or foreign records.
  void store(const qo::Record& record, std::uint32_t good = 0);
  std::vector<StoredRecord> records(std::uint32_t floor) const;
  // The "type" of every frame received, in arrival order, over all connections.
  std::vector<std::string> received() const;
  int connections() const;  // opened so far

  struct State;  // the server's thread and what it keeps

 private:
  std::unique_ptr<State> m_state;
};
}  // namespace qvtest
