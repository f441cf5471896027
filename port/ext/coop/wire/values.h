// port/ext/coop/wire/values.h: the values co-op messages and world files share (profiles, packs, worn
// items, save points, pack changes) and their checks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ext {
constexpr std::size_t COOP_PACK_ITEMS = 80;
constexpr std::size_t COOP_WORN_SLOTS = 7;
constexpr std::uint8_t COOP_NO_ITEM = 255;
constexpr std::uint8_t COOP_MAX_COUNT = 99;
constexpr std::size_t COOP_MAX_NAME = 12;
constexpr std::uint8_t COOP_HIGHEST_FLOOR = 5;

// The party's count of each item 0 to 79, each 0 to 99.
using CoopPackCounts = std::array<std::uint8_t, COOP_PACK_ITEMS>;
// The item in each equipment slot (0 weapon, 1 head, 2 body, 3 shield, 4 arm, 5 leg, 6 accessory),
// 255 for none.
using CoopWorn = std::array<std::uint8_t, COOP_WORN_SLOTS>;
static_assert(sizeof(CoopPackCounts) == 80 && sizeof(CoopWorn) == 7);  // sent byte for byte

constexpr CoopWorn COOP_NOTHING_WORN = {255, 255, 255, 255, 255, 255, 255};

// A player's looks: a name of 1 to 12 of "A" to "Z" and "0" to "9", colour 0 to 7, helmet and
// symbol 0 or 1.
struct CoopProfile {
  std::string name;
  std::uint8_t colour = 0, helmet = 0, symbol = 0;
  bool operator==(const CoopProfile&) const = default;
};

// A save point's cell: floor 1 to 5, x and z below 100; three bytes on the wire.
struct CoopSavePoint {
  std::int32_t floor = 1;
  std::uint8_t x = 0, z = 0;
  bool operator==(const CoopSavePoint&) const = default;
};

// Why a pack change was made, as it travels to the feed.
enum class CoopCause : std::uint8_t { Found = 0, Bought = 1, Sold = 2, Used = 3 };

// One change of the shared pack: an item 0 to 79, or -1 (255 on the wire) for gold.
struct CoopPackChange {
  std::int16_t slot = 0;
  std::int32_t amount = 0;
  bool operator==(const CoopPackChange&) const = default;
};
constexpr std::int16_t COOP_GOLD_SLOT = -1;

bool coop_name_valid(std::string_view name);
bool coop_profile_valid(const CoopProfile& profile);
bool coop_pack_valid(const CoopPackCounts& pack);
// Whether an item may be worn in a worn slot; 255 (none) fits every slot 0 to 6.
bool coop_item_fits(std::size_t worn_slot, std::uint8_t item);
bool coop_worn_valid(const CoopWorn& worn);
bool coop_save_point_valid(const CoopSavePoint& point);
bool coop_floor_valid(std::int64_t floor);  // 1 to 5
}  // namespace qv::ext
