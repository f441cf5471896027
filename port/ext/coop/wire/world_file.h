// port/ext/coop/wire/world_file.h: a co-op room's world file: the party and world as they are, as they
// were at the party's last save, its save point and the time played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/ext/coop/wire/party.h"
#include "port/ext/coop/wire/values.h"

namespace qv::ext {
// A party plus its world; the party's room list is not stored.
struct CoopWorldState {
  CoopParty party;
  std::vector<std::uint8_t> world;  // the save system's co-op world bytes
  bool operator==(const CoopWorldState&) const = default;
};

struct CoopWorldFile {
  CoopWorldState current;
  std::optional<CoopWorldState> last_save;  // what everyone goes back to when all fall
  std::optional<CoopSavePoint> save_point;  // where that save was made
  std::uint64_t saved_at = 0;               // seconds since 1970 when the file was written
  std::uint64_t played_ms = 0;              // play in this world, summed over sessions
  bool operator==(const CoopWorldFile&) const = default;
};

constexpr std::size_t COOP_WORLD_HEADER_BYTES = 20;  // magic, version, body length, body CRC-32
constexpr std::uint32_t COOP_WORLD_VERSION = 3;

// Always the newest version, with both optional parts flagged.
std::vector<std::uint8_t> coop_world_encode(const CoopWorldFile& file);
// Versions 1 to 3; nullopt when any check fails.
std::optional<CoopWorldFile> coop_world_decode(std::span<const std::uint8_t> bytes);
}  // namespace qv::ext
