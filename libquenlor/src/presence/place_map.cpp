// libquenlor/src/presence/place_map.cpp: names for the places of a floor, flooded from named seed cells over
// the walkable cells within a walking reach, nearest seed first.
#include "libquenlor/src/presence/place_map.h"

#include <deque>

namespace quenlor {
namespace {
struct Entry {
  std::int32_t x, y, distance;
};
}  // namespace

PlaceMap::PlaceMap(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> walkable,
                   std::span<const PlaceSeed> seeds, std::int32_t reach) {
  if (width <= 0 || height <= 0 ||
      walkable.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return;
  }
  m_width = width;
  m_height = height;
  m_names.assign(walkable.size(), std::string_view());
  // Claimed cells, kept apart from the names so that a seed with an empty name still holds its own.
  std::vector<bool> named(walkable.size(), false);
  std::deque<Entry> queue;
  const auto claim = [&](std::int32_t x, std::int32_t y, std::string_view name,
                         std::int32_t distance) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t at = static_cast<std::size_t>(x) + static_cast<std::size_t>(width) * y;
    if (walkable[at] == 0 || named[at]) return;
    named[at] = true;
    m_names[at] = name;
    queue.push_back({x, y, distance});
  };
  for (const PlaceSeed& seed : seeds) claim(seed.x, seed.y, seed.name, 0);
  while (!queue.empty()) {
    const Entry entry = queue.front();
    queue.pop_front();
    if (entry.distance >= reach) continue;
    const std::string_view name =
        m_names[static_cast<std::size_t>(entry.x) + static_cast<std::size_t>(width) * entry.y];
    claim(entry.x + 1, entry.y, name, entry.distance + 1);
    claim(entry.x - 1, entry.y, name, entry.distance + 1);
    claim(entry.x, entry.y + 1, name, entry.distance + 1);
    claim(entry.x, entry.y - 1, name, entry.distance + 1);
  }
}

std::string_view PlaceMap::at(std::int32_t x, std::int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
  return m_names[static_cast<std::size_t>(x) + static_cast<std::size_t>(m_width) * y];
}
}  // namespace quenlor
