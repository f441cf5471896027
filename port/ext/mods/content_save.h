// port/ext/mods/content_save.h: the mods' items and floors of a saved game, in a side file per slot.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/game/map/map_saved_world.h"

namespace qv::ext {
// How many of a mod item (160 to 254) a bank holds: 0 the pack, 1 and 2 the shops.
struct ContentStockRow {
  std::uint8_t bank;
  std::uint8_t item;
  std::uint8_t count;  // 1 to 99
};

// The remembered state of a mod floor (6 to 21), for the files of that fingerprint.
struct ContentFloorRow {
  std::uint8_t floor;
  std::uint32_t fingerprint;
  QvMapSavedFloor record;
};

struct ContentSave {
  std::vector<ContentStockRow> stock;
  std::vector<ContentFloorRow> floors;
};

// "QVC1", the stock rows and the floor rows, little-endian.
std::vector<std::uint8_t> content_save_encode(const ContentSave& save);
// None when the bytes break any rule of the format.
std::optional<ContentSave> content_save_decode(std::span<const std::uint8_t> bytes);

// The fingerprint of the files each mod floor's saved record belongs to, by floor - 6.
std::array<std::uint32_t, 16>& saved_floor_fingerprints();
}  // namespace qv::ext
