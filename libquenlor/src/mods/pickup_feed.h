// libquenlor/src/mods/pickup_feed.h: a heads-up feed of short lines that merge, keep a few and fade out.
#pragma once
#include <cstdint>
#include <vector>

namespace quenlor {
struct PickupFeedShape {
  std::uint32_t line_limit;  // 0 is taken as 1
  std::uint32_t shown_ms;    // how long the oldest line stays fully visible
  std::uint32_t fade_ms;     // how long it then fades out
  std::uint32_t merge_ms;    // how close in time a repeat must come to merge
};

// A line the user adds: its key (who, what, which) and a count.
struct PickupLine {
  std::int32_t who = 0;
  std::uint8_t what = 0;
  std::int16_t which = 0;
  std::uint32_t count = 0;
};

struct PickupShown {
  PickupLine line;
  float alpha = 1.0f;
};

// Times are milliseconds of a steady clock. Only the oldest line counts its time and fades; the next
// one starts counting when it is gone.
class PickupFeed {
 public:
  struct Entry {
    PickupLine line;
    std::uint64_t added_ms = 0, start_ms = 0;
  };

  explicit PickupFeed(PickupFeedShape shape);
  void add(const PickupLine& line, std::uint64_t now);
  void drop(std::size_t position, std::uint64_t now);
  std::vector<PickupShown> shown(std::uint64_t now);
  void clear() { m_entries.clear(); }
  const std::vector<Entry>& entries() const { return m_entries; }

 private:
  void remove(std::size_t position, std::uint64_t start_at_least);
  PickupFeedShape m_shape;
  std::vector<Entry> m_entries;
};
}  // namespace quenlor
