// tests/support/records_ledger.cpp: what a stand-in records service keeps and answers: the floors'
// stored records, the answer to each frame a client sends, and a floor's sample for a new
// connection; scripted, it answers a "mine" request as a hostile service would.
#include "tests/support/records_ledger.h"

#include <algorithm>
#include <utility>

#include "online/client/src/encoding/base64.h"
#include "online/client/src/encoding/json.h"
#include "online/client/src/encoding/little_endian.h"
#include "online/client/src/encoding/address.h"

namespace qvtest {
namespace {
// Plays the records service from memory, with JSON frames as text in and out. answer takes the
// lock and passes a frame to answer_locked, which logs its type and then posts, rates or lists
// records; a pending script may replace the reply to a "mine" request. Stored records sit in one
// list in arrival order, which sample and records filter by floor. One mutex guards all the state.
std::string counted_json(const std::vector<StoredRecord>& records) {
  std::string out = "[";
  for (const StoredRecord& r : records) {
    if (out.size() > 1) out += ",";
    const qo::RecordWire wire = qo::record_write(r.record);
    out +=
        "{\"record\":\"" + qo::base64_encode(wire) + "\",\"good\":" + std::to_string(r.good) + "}";
  }
  return out + "]";
}
}  // namespace

std::optional<std::uint32_t> records_floor_of(const std::string& target) {
  const std::string lead = "/v1/floors/";
  // For "/v1/floors/7/12/records?x=1" the query is dropped, the slash after 7 is found, and the
  // text behind it starts with the floor, 12.
  const std::string path = target.substr(0, target.find('?'));
  if (!path.starts_with(lead) || !path.ends_with("/records")) return std::nullopt;
  const std::size_t slash = path.find('/', lead.size());
  if (slash == std::string::npos) return std::nullopt;
  try {
    // stoul stops at the slash after the digits. Where no digits come first, as in
    // "/v1/floors/7/records", it throws and the caller gets none.
    return static_cast<std::uint32_t>(std::stoul(path.substr(slash + 1)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> RecordsLedger::answer(const std::string& text, std::uint32_t floor) {
  std::unique_lock lock(m_mutex);
  const qo::json::Document frame = qo::json::parse_object(text);
  const auto type = frame ? qo::json::string_field(frame.get(), "type") : std::nullopt;
  const auto author =
      type == "mine" ? qo::base64_decode(qo::json::string_field(frame.get(), "author").value_or(""))
                     : std::nullopt;
  // A pending failure goes first and leaves the script waiting. So does a request whose author
  // does not decode to a whole key.
  if (m_fail_code.empty() && m_mine_script && author && author->size() == qo::Key{}.size()) {
    const MineScript script = std::move(m_mine_script);
    // A moved-from std::function has an unspecified state, so it is cleared to make the script
    // serve once.
    m_mine_script = nullptr;
    MineAsked asked;
    std::copy(author->begin(), author->end(), asked.author.begin());
    asked.floor = floor;
    // Runs even if the script ignores the result, so the request is still logged in received().
    asked.honest = answer_locked(text);
    // The script runs unlocked because it may call back into the ledger, and m_mutex cannot be
    // locked twice by one thread.
    lock.unlock();
    return script(asked);
  }
  return {answer_locked(text)};
}

void RecordsLedger::script_next_mine(MineScript script) {
  const std::lock_guard lock(m_mutex);
  m_mine_script = std::move(script);
}

// The caller must already hold m_mutex.
std::string RecordsLedger::answer_locked(const std::string& text) {
  const qo::json::Document frame = qo::json::parse_object(text);
  const auto type = frame ? qo::json::string_field(frame.get(), "type") : std::nullopt;
  m_received.push_back(type.value_or("?"));
  if (!m_fail_code.empty()) {
    // Copied and cleared so that one request fails and the next is answered normally.
    const std::string code = m_fail_code;
    m_fail_code.clear();
    return "{\"type\":\"error\",\"code\":\"" + code + "\",\"message\":\"as asked\"}";
  }
  if (type == "post") {
    const auto bytes =
        qo::base64_decode(qo::json::string_field(frame.get(), "record").value_or(""));
    const auto record = bytes ? qo::record_read(*bytes) : std::nullopt;
    if (!record) return "{\"type\":\"error\",\"code\":\"bad-record\"}";
    const std::uint64_t id = qo::record_id(*record);
    // Filed under the floor written in the record, not that of the connection it came on.
    m_stored.push_back({record->floor, {*record, id, 0}});
    return "{\"type\":\"posted\",\"id\":\"" + qo::peer_hex(id) + "\",\"good\":0}";
  }
  if (type == "rate") {
    const auto bytes =
        qo::base64_decode(qo::json::string_field(frame.get(), "rating").value_or(""));
    // The length is checked before the id is read from the front of the bytes.
    if (!bytes || bytes->size() != qo::RATING_WIRE_BYTES) {
      return "{\"type\":\"error\",\"code\":\"bad-rating\"}";
    }
    const std::uint64_t id = qo::get_le<std::uint64_t>(bytes->data());
    for (auto& [floor, r] : m_stored) {
      if (r.id == id) {
        // The first stored record with this id takes the rating, and each further rating adds one
        // more.
        ++r.good;
        return "{\"type\":\"rated\",\"id\":\"" + qo::peer_hex(id) +
               "\",\"good\":" + std::to_string(r.good) + "}";
      }
    }
    return "{\"type\":\"error\",\"code\":\"unknown-record\"}";
  }
  if (type == "mine") {
    const auto key = qo::base64_decode(qo::json::string_field(frame.get(), "author").value_or(""));
    std::vector<StoredRecord> mine;
    // Walks backwards for the newest first and stops at 10: of 12 records by one author, the 12th
    // to the 3rd are listed.
    for (auto it = m_stored.rbegin(); it != m_stored.rend() && mine.size() < 10; ++it) {
      // Both ranges have an end, so a key of another length matches nothing.
      if (key && std::equal(key->begin(), key->end(), it->second.record.author.begin(),
                            it->second.record.author.end())) {
        mine.push_back(it->second);
      }
    }
    return "{\"type\":\"mine\",\"records\":" + counted_json(mine) + "}";
  }
  return "{\"type\":\"error\",\"code\":\"unknown-frame\"}";
}

std::string RecordsLedger::sample(std::uint32_t floor) const {
  const std::lock_guard lock(m_mutex);
  std::vector<StoredRecord> records;
  for (const auto& [f, r] : m_stored) {
    // Keeps the first 24 of the floor in arrival order; later ones are left out.
    if (f == floor && records.size() < 24) records.push_back(r);
  }
  return "{\"type\":\"records\",\"records\":" + counted_json(records) + "}";
}

void RecordsLedger::fail_next(const std::string& code) {
  const std::lock_guard lock(m_mutex);
  m_fail_code = code;
}

void RecordsLedger::store(const qo::Record& record, std::uint32_t good) {
  const std::lock_guard lock(m_mutex);
  m_stored.push_back({record.floor, {record, qo::record_id(record), good}});
}

std::vector<StoredRecord> RecordsLedger::records(std::uint32_t floor) const {
  const std::lock_guard lock(m_mutex);
  std::vector<StoredRecord> out;
  for (const auto& [f, r] : m_stored) {
    if (f == floor) out.push_back(r);
  }
  return out;
}

std::vector<std::string> RecordsLedger::received() const {
  const std::lock_guard lock(m_mutex);
  return m_received;
}
}  // namespace qvtest
