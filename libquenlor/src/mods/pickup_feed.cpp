// libquenlor/src/mods/pickup_feed.cpp: a heads-up feed of short lines that merge, keep a few and fade out.
#include "libquenlor/src/mods/pickup_feed.h"

#include <algorithm>
#include <limits>

namespace quenlor {
namespace {
// Keeps lines in arrival order, oldest at the front, and works out fading only when `shown` is
// asked for the current lines. `add` folds a recent repeat into a new entry at the back and may
// push the oldest line out. An entry's `start_ms` matters only once it is at the front, so
// removals go through `remove`, which moves the next line's start forward.
bool same_key(const PickupLine& a, const PickupLine& b) { return a.who == b.who && a.what == b.what && a.which == b.which; }
std::uint64_t age(std::uint64_t now, std::uint64_t since) { return now > since ? now - since : 0; }
}  // namespace

PickupFeed::PickupFeed(PickupFeedShape shape) : m_shape(shape) { m_shape.line_limit = std::max(1u, shape.line_limit); }

void PickupFeed::remove(std::size_t position, std::uint64_t start_at_least) {
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
  if (position == 0 && !m_entries.empty())
    m_entries.front().start_ms = std::max(m_entries.front().start_ms, start_at_least);
}

void PickupFeed::add(const PickupLine& line, std::uint64_t now) {
  const auto match = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
    return same_key(entry.line, line) && age(now, entry.added_ms) <= m_shape.merge_ms;
  });
  Entry entry{line, now, now};
  if (match != m_entries.end()) {
    const std::uint64_t sum = static_cast<std::uint64_t>(match->line.count) + line.count;
    // Summed in 64 bits and held at the 32-bit maximum, so a huge count cannot wrap to a small
    // one.
    entry.line.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    remove(static_cast<std::size_t>(match - m_entries.begin()), now);
  }
  m_entries.push_back(entry);
  if (m_entries.size() > m_shape.line_limit) remove(0, now);
}

void PickupFeed::drop(std::size_t position, std::uint64_t now) {
  if (position < m_entries.size()) remove(position, now);
}

std::vector<PickupShown> PickupFeed::shown(std::uint64_t now) {
  std::vector<PickupShown> lines;
  // With no fade time, a line is removed as its shown time ends, so the division below is never
  // reached with zero.
  const std::uint64_t life = static_cast<std::uint64_t>(m_shape.shown_ms) + m_shape.fade_ms;
  // The next line starts when this one ended, not at `now`, so a late call catches up. With a life
  // of 4000, lines added at 0 and 500 end at 4000 and 8000, and a call at 8500 removes both.
  while (!m_entries.empty() && age(now, m_entries.front().start_ms) >= life)
    remove(0, m_entries.front().start_ms + life);
  for (const Entry& entry : m_entries) lines.push_back({entry.line, 1.0f});
  if (!lines.empty()) {
    const std::uint64_t first_age = age(now, m_entries.front().start_ms);
    if (first_age > m_shape.shown_ms)
      lines.front().alpha = 1.0f - static_cast<float>(first_age - m_shape.shown_ms) / static_cast<float>(m_shape.fade_ms);
  }
  return lines;
}
}  // namespace quenlor
