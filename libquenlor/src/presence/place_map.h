// libquenlor/src/presence/place_map.h: names for the places of a floor, flooded from named seed cells over
// the walkable cells within a walking reach, nearest seed first.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenlor {
struct PlaceSeed {
  std::int32_t x, y;
  std::string_view name;  // must outlive every map built from the seed
};

class PlaceMap {
 public:
  PlaceMap() = default;
  // `walkable` holds one byte per cell, row by row (x + width * y), non-zero for walkable. A wrong
  // size or shape gives an empty map. A seed outside the grid, on a wall or on a cell an earlier
  // seed named is ignored; each cell takes the name of the seed nearest in 4-connected steps
  // (ties: the earlier seed), when that is no more than `reach` steps away.
  PlaceMap(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> walkable,
           std::span<const PlaceSeed> seeds, std::int32_t reach);
  // The cell's name; empty outside the grid or for an unnamed cell.
  std::string_view at(std::int32_t x, std::int32_t y) const;
  std::int32_t width() const { return m_width; }
  std::int32_t height() const { return m_height; }

 private:
  std::int32_t m_width = 0, m_height = 0;
  std::vector<std::string_view> m_names;
};
}  // namespace quenlor
