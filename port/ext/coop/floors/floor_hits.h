// port/ext/coop/floors/floor_hits.h: which received hits, aims, kills and swings a game takes: only those
// of its own floor, kills and swings only from the floor's runner, and hits on the player only with
// values the game's damage sum can take.
#pragma once
#include <array>
#include <cstdint>

#include "port/ext/coop/wire/messages.h"

namespace qv::ext {
// Where the local game stands when a hit message is applied.
struct CoopHitPlace {
  std::int32_t sharing_floor = 0;  // the floor sharing's floor
  std::int32_t game_floor = 0;     // the game's current floor
  std::uint64_t self = 0;          // the local player id
  std::uint64_t runner = 0;        // the floor's runner; 0 when none is known
  bool down = false;               // the local player is down
};
// What the local player's damage sum is made of.
struct CoopPlayerGuard {
  std::uint16_t power = 0;  // physical power
  std::array<std::uint16_t, 5> defence{};  // cutting, striking, piercing, magic, fire
};
constexpr std::uint16_t COOP_HIT_STATUSES = 15;  // curse, darkness, poison, slowed
constexpr std::uint16_t COOP_HIT_FULL_SCALE = 4096;
constexpr std::uint16_t COOP_HIT_MOST_MULTIPLIER = 255;

bool coop_hit_on_floor(std::uint8_t floor, const CoopHitPlace& place);
// A hit or aim at a creature: on this floor, and this game runs it.
bool coop_actor_hit_taken(std::uint8_t floor, const CoopHitPlace& place);
// A kill's experience: on this floor, from the floor's runner, while the player is not down.
bool coop_kill_taken(const CoopKill& kill, std::uint64_t sender, const CoopHitPlace& place);
// A creature's swing at this player: on this floor, from the floor's runner, a known status.
bool coop_swing_taken(const CoopSwing& swing, std::uint64_t sender, const CoopHitPlace& place);
// A hit on this player: on this floor, with values the game's damage takes without overflow.
bool coop_player_hit_taken(const CoopPlayerHit& hit, const CoopHitPlace& place,
                           const CoopPlayerGuard& guard);
bool coop_player_hit_fits(const std::array<std::uint16_t, 8>& hit, const CoopPlayerGuard& guard);
}  // namespace qv::ext
