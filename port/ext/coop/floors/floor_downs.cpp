// port/ext/coop/floors/floor_downs.cpp: the rules of going down and coming back in a co-op room: whose eyes
// a down player watches, whether the whole party is down, the free cell beside a friend, and the
// fight timer, with spans of time counted in world updates.
#include "port/ext/coop/floors/floor_downs.h"

#include <algorithm>
#include <utility>

namespace qv::ext {
namespace {
constexpr int STEPS[8][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

bool watchable(const CoopPartyMember& m) { return !m.down && m.floor != 0; }

std::uint64_t first_watchable(const std::vector<CoopPartyMember>& members) {
  for (const CoopPartyMember& m : members)
    if (watchable(m)) return m.id;
  return 0;
}
}  // namespace

std::uint32_t coop_updates_for(std::uint32_t milliseconds, std::uint32_t vblanks) {
  const std::uint32_t per_update = std::max<std::uint32_t>(1, vblanks * 1000 / 60);
  return (milliseconds + per_update - 1) / per_update;
}

std::uint64_t coop_eyes_choose(const std::vector<CoopPartyMember>& members, std::uint64_t current,
                               std::int32_t floor, float x, float z) {
  for (const CoopPartyMember& m : members)
    if (m.id == current && watchable(m)) return current;
  const CoopPartyMember* nearest = nullptr;
  float best = 0;
  for (const CoopPartyMember& m : members) {
    if (m.down || m.floor != floor || floor == 0) continue;
    const float d = (m.x - x) * (m.x - x) + (m.z - z) * (m.z - z);
    if (!nearest || d < best) nearest = &m, best = d;
  }
  return nearest ? nearest->id : first_watchable(members);
}

std::uint64_t coop_eyes_next(const std::vector<CoopPartyMember>& members, std::uint64_t current) {
  const auto at = std::find_if(members.begin(), members.end(),
                               [&](const CoopPartyMember& m) { return m.id == current; });
  if (at == members.end()) return first_watchable(members);
  const std::size_t start = static_cast<std::size_t>(at - members.begin());
  for (std::size_t step = 1; step <= members.size(); ++step) {
    const CoopPartyMember& m = members[(start + step) % members.size()];
    if (watchable(m)) return m.id;
  }
  return 0;
}

bool coop_party_down(bool self_down, const std::vector<CoopPartyMember>& members) {
  if (!self_down) return false;
  return std::all_of(members.begin(), members.end(), [](const CoopPartyMember& m) { return m.down; });
}

CoopCell coop_cell_beside(CoopCell cell, const std::function<bool(CoopCell)>& free) {
  for (const auto& s : STEPS) {
    const CoopCell next{cell.x + s[0], cell.z + s[1]};
    if (free(next)) return next;
  }
  return cell;
}

CoopCell coop_cell_near(CoopCell cell, const std::function<bool(CoopCell)>& open,
                        const std::function<bool(CoopCell)>& taken, int reach) {
  std::vector<std::pair<CoopCell, int>> seen = {{cell, 0}};  // in the order reached, with steps
  for (std::size_t at = 0; at < seen.size(); ++at) {
    const auto [from, steps] = seen[at];
    if (steps >= reach) continue;
    for (const auto& s : STEPS) {
      const CoopCell next{from.x + s[0], from.z + s[1]};
      if (std::any_of(seen.begin(), seen.end(), [&](const auto& c) { return c.first == next; })) continue;
      if (!open(next)) continue;
      if (!taken(next)) return next;
      seen.push_back({next, steps + 1});
    }
  }
  return cell;
}
}  // namespace qv::ext
