// port/ext/coop/floors/floor_hits.cpp: which received hits, aims, kills and swings a game takes: only those
// of its own floor, kills and swings only from the floor's runner, and hits on the player only with
// values the game's damage sum can take.
#include "port/ext/coop/floors/floor_hits.h"

#include <algorithm>
#include <limits>

namespace qv::ext {
namespace {
constexpr std::int64_t MOST = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t LEAST = std::numeric_limits<std::int32_t>::min();
constexpr int STATUS_VALUE = 3;  // the status among the eight values
constexpr int SCALE_VALUE = 6;
constexpr int MULTIPLIER_VALUE = 7;

bool fits(std::int64_t v) { return v >= LEAST && v <= MOST; }

// One damage component as the game sums it, or none where its 32-bit sum would overflow.
bool component(std::int64_t power, std::int64_t defence, std::int64_t attack, std::int64_t& out) {
  if (attack == 0) return (out = 0), true;
  const std::int64_t s = defence + power / 5;
  const std::int64_t square = attack * attack;
  if (!fits(square)) return false;
  out = std::max<std::int64_t>(attack - s, 0) + square / (2 * (s == 0 ? 1 : s));
  return fits(out);
}
}  // namespace

bool coop_hit_on_floor(std::uint8_t floor, const CoopHitPlace& place) {
  return floor == place.sharing_floor && floor == place.game_floor;
}

bool coop_actor_hit_taken(std::uint8_t floor, const CoopHitPlace& place) {
  return coop_hit_on_floor(floor, place) && place.self != 0 && place.runner == place.self;
}

bool coop_kill_taken(const CoopKill& kill, std::uint64_t sender, const CoopHitPlace& place) {
  return coop_hit_on_floor(kill.floor, place) && sender != 0 && sender == place.runner &&
         !place.down;
}

bool coop_swing_taken(const CoopSwing& swing, std::uint64_t sender, const CoopHitPlace& place) {
  return coop_hit_on_floor(swing.floor, place) && sender != 0 && sender == place.runner &&
         swing.swing[4] <= COOP_HIT_STATUSES;
}

bool coop_player_hit_taken(const CoopPlayerHit& hit, const CoopHitPlace& place,
                           const CoopPlayerGuard& guard) {
  return coop_hit_on_floor(hit.floor, place) && coop_player_hit_fits(hit.hit, guard);
}

bool coop_player_hit_fits(const std::array<std::uint16_t, 8>& hit, const CoopPlayerGuard& guard) {
  if (hit[STATUS_VALUE] > COOP_HIT_STATUSES || hit[SCALE_VALUE] > COOP_HIT_FULL_SCALE ||
      hit[MULTIPLIER_VALUE] > COOP_HIT_MOST_MULTIPLIER)
    return false;
  // The attacks in the order the game sums them: cutting, striking, piercing, magic, fire.
  const std::array<std::uint16_t, 5> attacks = {hit[0], hit[1], hit[2], hit[4], hit[5]};
  const std::int64_t power = std::int64_t{guard.power} * 10;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < attacks.size(); ++i) {
    std::int64_t part = 0;
    if (!component(power, std::int64_t{guard.defence[i]} * 10, std::int64_t{attacks[i]} * 10, part))
      return false;
    sum += part;
    if (!fits(sum)) return false;
  }
  const std::int64_t scaled = (sum + 5) / 10 * hit[SCALE_VALUE];
  return fits(scaled) && fits((scaled >> 12) * hit[MULTIPLIER_VALUE]);
}
}  // namespace qv::ext
