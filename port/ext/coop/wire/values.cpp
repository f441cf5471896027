// port/ext/coop/wire/values.cpp: the values co-op messages and world files share (profiles, packs, worn
// items, save points, pack changes) and their checks.
#include "port/ext/coop/wire/values.h"

#include <algorithm>

namespace qv::ext {
// Checks values against fixed limits and answers yes or no without changing them. The profile
// check builds on the name check, the worn check on the item range of each slot, and the save
// point check on the floor range.
bool coop_name_valid(std::string_view name) {
  if (name.empty() || name.size() > COOP_MAX_NAME) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool coop_profile_valid(const CoopProfile& profile) {
  return coop_name_valid(profile.name) && profile.colour <= 7 && profile.helmet < 2 &&
         profile.symbol < 2;
}

bool coop_pack_valid(const CoopPackCounts& pack) {
  return std::all_of(pack.begin(), pack.end(),
                     [](std::uint8_t count) { return count <= COOP_MAX_COUNT; });
}

bool coop_item_fits(std::size_t worn_slot, std::uint8_t item) {
  struct Range {
    std::uint8_t first, last;
  };
  // The ranges do not overlap, so a real item fits one slot at most: 13 fits slot 1 but not slot
  // 0. Items 39 to 47 and 52 to 79 fit none.
  constexpr Range RANGES[COOP_WORN_SLOTS] = {{0, 12},  {13, 18}, {19, 25}, {26, 31},
                                             {32, 34}, {35, 38}, {48, 51}};
  // Must come before RANGES is indexed, and before the 255 test so that "none" in slot 7 is
  // refused too.
  if (worn_slot >= COOP_WORN_SLOTS) return false;
  if (item == COOP_NO_ITEM) return true;
  return item >= RANGES[worn_slot].first && item <= RANGES[worn_slot].last;
}

bool coop_worn_valid(const CoopWorn& worn) {
  for (std::size_t slot = 0; slot < COOP_WORN_SLOTS; ++slot) {
    if (!coop_item_fits(slot, worn[slot])) return false;
  }
  return true;
}

bool coop_floor_valid(std::int64_t floor) { return floor >= 1 && floor <= COOP_HIGHEST_FLOOR; }

bool coop_save_point_valid(const CoopSavePoint& point) {
  return coop_floor_valid(point.floor) && point.x <= 99 && point.z < 100;
}
}  // namespace qv::ext
