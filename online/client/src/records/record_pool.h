// online/client/src/records/record_pool.h: the message board's store of signed records: received records
// are kept only when their signature holds for the pool's area, each record once, and of each
// author only the records within ten serials of the newest one seen.
//
// Frame and packet parsing never verifies signatures: every record received from the service or a
// peer goes through `add`, which does; `add_own` is only for records the local author just signed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "online/client/src/records/record.h"

namespace qo {
class RecordPool {
 public:
  enum class Verdict : std::uint8_t { kept, duplicate, stale, forged };
  struct Held {
    std::uint64_t id = 0;
    Record record;
    std::uint32_t good = 0;  // good ratings the records service reports
  };
  struct Newest {
    Key author{};
    std::uint32_t serial = 0;  // the highest serial kept from the author
  };

  // Signing keys cost nothing, so a peer could make the pool grow without end: past these bounds
  // the oldest held records, and the oldest authors with their records, are dropped.
  static constexpr std::size_t MAX_HELD = 4096;
  static constexpr std::size_t MAX_AUTHORS = 4096;

  explicit RecordPool(std::string area, std::size_t max_held = MAX_HELD,
                      std::size_t max_authors = MAX_AUTHORS)
      : m_area(std::move(area)), m_max_held(max_held), m_max_authors(max_authors) {}

  // Verifies the signature first (forged: nothing changes), then keeps the record as `keep` does.
  Verdict add(const Record& record);
  // Keeps one of the local author's just signed records without verifying it.
  Verdict add_own(const Record& record);
  // Stale when the author's newest serial is 10 or more above, duplicate when the id is held;
  // otherwise holds the record and retires the author's records 10 or more below the newest.
  // The id's digest failing throws and leaves the pool unchanged.
  Verdict keep(const Record& record);

  void set_good(std::uint64_t id, std::uint32_t good);
  // Drops every held record; the authors' newest serials stay.
  void clear();
  // Drops the author's held records whose serial plus 10 is at most `serial`.
  void retire_below(const Key& author, std::uint32_t serial);

  const std::string& area() const { return m_area; }
  const std::vector<Held>& held() const { return m_held; }  // in the order they were kept
  const std::vector<Newest>& newest() const { return m_newest; }

 private:
  void drop_over_bounds();

  std::string m_area;
  std::size_t m_max_held;
  std::size_t m_max_authors;
  std::vector<Held> m_held;
  std::vector<Newest> m_newest;  // the author whose entry was made or raised last is at the end
};
}  // namespace qo
