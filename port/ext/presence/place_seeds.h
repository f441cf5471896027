// port/ext/presence/place_seeds.h: the named seed cells of each floor that the presence's place map floods
// from.
#pragma once
#include <cstdint>
#include <span>

#include "libquenlor/src/presence/place_map.h"

namespace qv::ext {
struct FloorPlaceSeed {
  std::int32_t floor;  // 1 to 5
  quenlor::PlaceSeed seed;
};

// Every floor's seeds, floor by floor, each floor's in the order that settles ties.
extern const std::span<const FloorPlaceSeed> place_seeds;
}  // namespace qv::ext
