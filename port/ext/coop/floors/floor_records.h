// port/ext/coop/floors/floor_records.h: a floor's record (its entry of the saved world with its script
// flags) made for another player, checked whole, and kept by the host.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/game/map/map_saved_world.h"

struct QvMapObjectDefinitionTable;

namespace qv::ext {
// The record of floor 1 to 5 (empty for any other); the current floor is filed first.
std::vector<std::uint8_t> coop_floor_record(std::int32_t floor);
// The record of floor 1 to 5 as the given saved world holds it (empty for any other floor).
std::vector<std::uint8_t> coop_floor_record_of(const QvMapSavedWorld& world, std::int32_t floor);
// The floor a record names; 0 when it is shorter than 6 bytes, not a record, or of no floor 1 to 5.
std::int32_t coop_floor_record_floor(std::span<const std::uint8_t> bytes);
// The local saved world with the record's floor and script bytes in place, or none when the record
// or the world it makes is refused. definitions: the map object definitions to check against.
std::optional<QvMapSavedWorld> coop_floor_record_read(std::span<const std::uint8_t> bytes,
                                                      const QvMapObjectDefinitionTable* definitions);
// The host takes another player's record of a floor it does not stand on into the saved world.
bool coop_floor_keep_record(std::span<const std::uint8_t> bytes);
}  // namespace qv::ext
