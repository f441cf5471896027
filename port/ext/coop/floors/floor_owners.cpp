// port/ext/coop/floors/floor_owners.cpp: the host's table of who runs each floor, chosen by seniority, and
// the floor orders that follow each arrival and departure.
#include "port/ext/coop/floors/floor_owners.h"

#include <algorithm>

namespace qv::ext {
namespace {
bool floor_known(std::int32_t floor) { return floor >= 1 && floor <= COOP_FLOORS; }
std::uint8_t floor_byte(std::int32_t floor) { return static_cast<std::uint8_t>(floor); }
}  // namespace

CoopFloorOwners::CoopFloorOwners(std::uint64_t host) : m_host(host) {
  m_players.push_back({host, 0});
}

CoopFloorOwners::Orders CoopFloorOwners::arrived(std::uint64_t id, std::int32_t floor,
                                                 std::uint64_t handed_to) {
  Orders orders;
  if (id == 0 || !floor_known(floor)) return orders;
  auto it = std::find_if(m_players.begin(), m_players.end(),
                         [&](const Player& p) { return p.id == id; });
  if (it == m_players.end()) it = m_players.insert(m_players.end(), Player{id, 0});
  if (it->floor == floor) return orders;
  const Rows before = m_rows;
  const std::int32_t old_floor = it->floor;
  it->floor = floor;
  if (floor_known(old_floor)) left(id, old_floor, handed_to, orders);
  entered(id, floor, orders);
  settle(before, orders);
  return orders;
}

CoopFloorOwners::Orders CoopFloorOwners::gone(std::uint64_t id) {
  Orders orders;
  if (id == m_host) return orders;
  auto it = std::find_if(m_players.begin(), m_players.end(),
                         [&](const Player& p) { return p.id == id; });
  if (it == m_players.end()) return orders;
  const std::int32_t floor = it->floor;
  m_players.erase(it);
  if (!floor_known(floor)) return orders;
  const Rows before = m_rows;
  left(id, floor, 0, orders);
  settle(before, orders);
  return orders;
}

void CoopFloorOwners::taken(std::uint64_t id, std::int32_t floor) {
  if (!floor_known(floor) || row(floor).owner != id) return;
  row(floor).taking_from = 0;
  row(floor).handing_on = false;
}

// An owner that has not yet taken its floor (a take-over under way, or a live hand-on not yet
// reported) may have been ordered to show the floor to players it never reached: when such an owner
// leaves, or a more senior player supersedes it, every other player on the floor is shown the floor
// by its new runner, so nobody waits on a snapshot that will never come and nobody takes a snapshot
// the table no longer names it for.
void CoopFloorOwners::left(std::uint64_t id, std::int32_t floor, std::uint64_t handed_to,
                           Orders& orders) {
  Row& r = row(floor);
  if (r.taking_from == id) {
    r.taking_from = 0;
    r.handing_on = handed_to == r.owner;
    if (!r.handing_on) orders.push_back(CoopRunFromRecord{floor_byte(floor), r.owner});
  } else if (r.owner == id) {
    const std::uint64_t next = most_senior_on(floor, 0);
    const bool was_taking = r.taking_from != 0;
    const bool unsettled = was_taking || r.handing_on;
    r.owner = next;
    r.taking_from = 0;
    r.handing_on = next != 0 && !was_taking && handed_to == next;
    if (next != 0 && !r.handing_on) {
      orders.push_back(CoopRunFromRecord{floor_byte(floor), next});
      if (unsettled) show_to_all(floor, orders);
    }
  }
}

void CoopFloorOwners::entered(std::uint64_t id, std::int32_t floor, Orders& orders) {
  Row& r = row(floor);
  if (r.owner == 0) {
    r.owner = id;
    orders.push_back(CoopRunFromRecord{floor_byte(floor), id});
  } else if (senior_to(id, r.owner)) {
    const std::uint64_t old_owner = r.owner;
    r.owner = id;
    if (r.taking_from != 0 || r.handing_on) {
      // The old owner may not run the floor yet: nothing it could give is sure to come.
      r.taking_from = 0;
      r.handing_on = false;
      orders.push_back(CoopRunFromRecord{floor_byte(floor), id});
      show_to_all(floor, orders);
    } else {
      r.taking_from = old_owner;
      orders.push_back(CoopTakeFloor{floor_byte(floor), old_owner, id});
    }
  } else {
    orders.push_back(CoopShowFloor{floor_byte(floor), r.owner, id});
  }
}

void CoopFloorOwners::show_to_all(std::int32_t floor, Orders& orders) const {
  const std::uint64_t owner = m_rows[static_cast<std::size_t>(floor - 1)].owner;
  for (const Player& p : m_players) {
    if (p.floor == floor && p.id != owner) orders.push_back(CoopShowFloor{floor_byte(floor), owner, p.id});
  }
}

void CoopFloorOwners::settle(const Rows& before, Orders& orders) {
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    Row& r = row(floor);
    r.heir = r.owner != 0 ? most_senior_on(floor, r.owner) : 0;
    const Row& was = before[static_cast<std::size_t>(floor - 1)];
    if (r.owner != was.owner || r.heir != was.heir)
      orders.push_back(CoopFloorOwnership{floor_byte(floor), r.owner, r.heir});
  }
}

std::optional<std::uint64_t> CoopFloorOwners::owner(std::int32_t floor) const {
  if (!floor_known(floor) || m_rows[static_cast<std::size_t>(floor - 1)].owner == 0) return {};
  return m_rows[static_cast<std::size_t>(floor - 1)].owner;
}

std::optional<std::uint64_t> CoopFloorOwners::heir(std::int32_t floor) const {
  if (!floor_known(floor) || m_rows[static_cast<std::size_t>(floor - 1)].heir == 0) return {};
  return m_rows[static_cast<std::size_t>(floor - 1)].heir;
}

bool CoopFloorOwners::records_kept_from(std::uint64_t id, std::int32_t floor) const {
  return id != 0 && floor_known(floor) && owner(floor) == id;
}

std::uint64_t CoopFloorOwners::most_senior_on(std::int32_t floor, std::uint64_t except) const {
  for (const Player& p : m_players)
    if (p.floor == floor && p.id != except) return p.id;
  return 0;
}

bool CoopFloorOwners::senior_to(std::uint64_t a, std::uint64_t b) const {
  for (const Player& p : m_players) {
    if (p.id == a) return true;
    if (p.id == b) return false;
  }
  return false;
}
}  // namespace qv::ext
