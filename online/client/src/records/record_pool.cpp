// online/client/src/records/record_pool.cpp: the message board's store of signed records.
#include "online/client/src/records/record_pool.h"

#include <algorithm>

namespace qo {
namespace {
constexpr std::uint64_t SERIAL_WINDOW = 10;

// Serial sums are taken in 64 bits, so serials near 2^32 - 1 behave like any others.
bool retired_by(std::uint32_t serial, std::uint32_t limit) {
  return serial + SERIAL_WINDOW <= limit;
}
}  // namespace

RecordPool::Verdict RecordPool::add(const Record& record) {
  if (!record_verified(record, m_area)) return Verdict::forged;
  return keep(record);
}

RecordPool::Verdict RecordPool::add_own(const Record& record) { return keep(record); }

RecordPool::Verdict RecordPool::keep(const Record& record) {
  auto entry = std::find_if(m_newest.begin(), m_newest.end(),
                            [&](const Newest& n) { return n.author == record.author; });
  if (entry != m_newest.end() && retired_by(record.serial, entry->serial)) return Verdict::stale;
  const std::uint64_t id = record_id(record);
  if (std::any_of(m_held.begin(), m_held.end(), [&](const Held& h) { return h.id == id; })) {
    return Verdict::duplicate;
  }
  m_held.push_back({id, record, 0});
  if (entry != m_newest.end() && record.serial <= entry->serial) {
    drop_over_bounds();
    return Verdict::kept;  // a late arrival retires nothing
  }
  // A made or raised entry moves to the end, so the authors dropped first are the longest quiet.
  if (entry != m_newest.end()) m_newest.erase(entry);
  m_newest.push_back({record.author, record.serial});
  retire_below(record.author, record.serial);
  drop_over_bounds();
  return Verdict::kept;
}

void RecordPool::drop_over_bounds() {
  if (m_held.size() > m_max_held) {
    m_held.erase(m_held.begin(), m_held.begin() + (m_held.size() - m_max_held));
  }
  if (m_newest.size() <= m_max_authors) return;
  const std::size_t over = m_newest.size() - m_max_authors;
  std::erase_if(m_held, [&](const Held& h) {
    return std::any_of(m_newest.begin(), m_newest.begin() + over,
                       [&](const Newest& n) { return n.author == h.record.author; });
  });
  m_newest.erase(m_newest.begin(), m_newest.begin() + over);
}

void RecordPool::set_good(std::uint64_t id, std::uint32_t good) {
  for (Held& held : m_held) {
    if (held.id == id) held.good = good;
  }
}

void RecordPool::clear() { m_held.clear(); }

void RecordPool::retire_below(const Key& author, std::uint32_t serial) {
  std::erase_if(m_held, [&](const Held& h) {
    return h.record.author == author && retired_by(h.record.serial, serial);
  });
}
}  // namespace qo
