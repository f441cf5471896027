// port/ext/coop/floors/floor_owners.cpp: the host's table of who runs each floor, chosen by seniority, and
// the floor orders that follow each arrival and departure.
#include "port/ext/coop/floors/floor_owners.h"

#include <algorithm>

namespace qv::ext {
CoopFloorOwners::CoopFloorOwners(std::uint64_t host) : m_host(host) {
  m_players.push_back({host, 0});
}

CoopFloorOwners::Orders CoopFloorOwners::arrived(std::uint64_t id, std::int32_t floor, HandedOn handed,
                                                 std::uint32_t stay, std::uint64_t age, bool held) {
  Orders orders;
  if (id == 0 || !coop_floor_known(floor)) return orders;
  auto it = std::find_if(m_players.begin(), m_players.end(),
                         [&](const Player& p) { return p.id == id; });
  if (it == m_players.end()) it = m_players.insert(m_players.end(), Player{id, 0, 0});
  if (stay >= it->stay) it->age = age;
  // A stay of its own (it loaded the floor again), or the same stay said again (it asks again).
  const bool anew = stay > it->stay;
  const bool ready = it->held && !held && !anew;
  if (stay >= it->stay) it->held = held;
  it->stay = std::max(it->stay, stay);
  const Rows before = m_rows;
  if (it->floor == floor && ready) {
    // Out of its fades on the floor it arrived on: a take-over held back for it goes ahead now.
    claim(floor, orders);
    settle(before, orders);
    return orders;
  }
  if (it->floor == floor) {
    again(id, floor, anew, orders);
    Row& r = row(floor);
    if (r.owner == id && handed.to != 0 && handed.to != id && on_floor(handed.to, floor)) {
      r.reloaded_to = handed.to;
      r.reloaded_age = handed.age;
    }
    claim(floor, orders);
    settle(before, orders);
    return orders;
  }
  const std::int32_t old_floor = it->floor;
  it->floor = floor;
  if (coop_floor_known(old_floor)) left(id, old_floor, handed, orders);
  entered(id, floor, orders);
  if (coop_floor_known(old_floor)) claim(old_floor, orders);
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
  const Rows before = m_rows;
  if (coop_floor_known(floor)) left(id, floor, {}, orders);
  // A live hand-on it gave that was not yet taken may never come (its receiver may hear first that
  // it left): the receiver runs the floor from the hand-on if it holds it, else from its record.
  for (std::int32_t other = 1; other <= COOP_FLOORS; ++other) {
    if (row(other).handed_by != id) continue;
    row(other).handed_by = 0;
    row(other).handed_age = 0;
    run(other, orders);
    claim(other, orders);
  }
  if (coop_floor_known(floor)) claim(floor, orders);
  settle(before, orders);
  return orders;
}

CoopFloorOwners::Orders CoopFloorOwners::taken(std::uint64_t id, std::int32_t floor, std::uint32_t term) {
  Orders orders;
  if (!coop_floor_known(floor) || row(floor).owner != id || term < row(floor).named) return orders;
  const Rows before = m_rows;
  row(floor).taking_from = 0;
  row(floor).handed_by = 0;
  row(floor).handed_age = 0;
  row(floor).reloaded_to = row(floor).reloaded_age = 0;
  claim(floor, orders);
  settle(before, orders);
  return orders;
}

// A more senior player on a floor takes it over from its runner, but only once the runner holds
// the floor: while a take-over or a live hand-on is under way, the runner's state may still be on
// its way to it, and anything else the senior player ran from would leave that state behind.
void CoopFloorOwners::claim(std::int32_t floor, Orders& orders) {
  Row& r = row(floor);
  if (r.owner == 0 || r.taking_from != 0 || r.handed_by != 0) return;
  // A player in a warp's fades could not put the floor in yet: the runner goes on running it, and
  // shows it to those arriving meanwhile, until the player can.
  const std::uint64_t senior = most_senior_ready_on(floor);
  if (senior == 0 || senior == r.owner || !senior_to(senior, r.owner)) return;
  r.taking_from = r.owner;
  r.owner = senior;
  orders.push_back(CoopTakeFloor{coop_floor_byte(floor), r.taking_from, senior, name_owner(floor)});
}

// A floor its runner handed on live to a player still on it goes to that player, more senior
// players on it or not: the hand-on is the floor's newest state, which nobody else has. A player a
// take-over was taking the floor from gave its hand-on to someone other than the taker at most,
// which the taker cannot put in: the taker runs the floor from its record. A receiver that said it
// holds a newer state of the floor than the hand-on (it put that hand-on in already, and ran the
// floor since) runs the floor from what it holds.
void CoopFloorOwners::left(std::uint64_t id, std::int32_t floor, HandedOn handed, Orders& orders) {
  Row& r = row(floor);
  if (r.owner == id && r.taking_from == 0 && handed.to == 0 && on_floor(r.reloaded_to, floor)) {
    // It leaves without having run the floor since it handed it on as it loaded it again: that
    // hand-on is still the floor's newest state.
    handed = {r.reloaded_to, r.reloaded_age};
  }
  if (r.owner == id) r.reloaded_to = r.reloaded_age = 0;
  const auto receiver = std::find_if(m_players.begin(), m_players.end(), [&](const Player& p) {
    return handed.to != 0 && handed.to != id && p.id == handed.to && p.floor == floor;
  });
  const bool newer = receiver != m_players.end() && receiver->age > handed.age;
  if (r.taking_from == id) {
    r.taking_from = 0;
    r.handed_by = handed.to == r.owner && !newer ? id : 0;
    r.handed_age = r.handed_by != 0 ? handed.age : 0;
    if (r.handed_by == 0) run(floor, orders);
  } else if (r.owner == id && on_floor(r.taking_from, floor)) {
    // A taker that leaves before it took the floor leaves it with the player it took it from, which
    // still holds the floor's newest state: the most senior player on the floor takes it from that
    // player, or that player runs it again.
    r.owner = most_senior_on(floor, 0);
    if (r.owner == r.taking_from) {
      r.taking_from = 0;
      run(floor, orders);
    } else {
      orders.push_back(CoopTakeFloor{coop_floor_byte(floor), r.taking_from, r.owner, name_owner(floor)});
    }
  } else if (r.owner == id) {
    const bool handed_here = receiver != m_players.end() && r.taking_from == 0;
    r.owner = handed_here ? handed.to : most_senior_on(floor, 0);
    r.taking_from = 0;
    r.handed_by = handed_here && !newer ? id : 0;
    r.handed_age = r.handed_by != 0 ? handed.age : 0;
    if (r.owner == 0) return;
    if (handed_here && !newer) {
      name_owner(floor);
    } else {
      run(floor, orders);
    }
  }
}

std::uint32_t CoopFloorOwners::name_owner(std::int32_t floor) {
  Row& r = row(floor);
  r.reloaded_to = r.reloaded_age = 0;
  r.named = ++r.term;
  return r.term;
}

void CoopFloorOwners::run(std::int32_t floor, Orders& orders) {
  const std::uint32_t term = name_owner(floor);
  orders.push_back(CoopRunFromRecord{coop_floor_byte(floor), row(floor).owner, term});
}

// Every showing has a term of its own: the viewer takes only a state the runner made after it was
// asked, never one it sent for an earlier showing.
void CoopFloorOwners::show(std::int32_t floor, std::uint64_t to, Orders& orders) {
  Row& r = row(floor);
  orders.push_back(CoopShowFloor{coop_floor_byte(floor), r.owner, to, ++r.term});
}

void CoopFloorOwners::entered(std::uint64_t id, std::int32_t floor, Orders& orders) {
  Row& r = row(floor);
  if (r.owner == 0) {
    r.owner = id;
    run(floor, orders);
  } else if (senior_to(id, r.owner)) {
    claim(floor, orders);
    // The runner does not hold the floor yet: the player is shown it until it does.
    if (r.owner != id) show(floor, id, orders);
  } else {
    show(floor, id, orders);
  }
}

// A player that says again that it is on its floor has loaded the floor anew, or waited there
// without being shown it or given it: the table as it stands answers. The owner taking the floor
// over is given it again by the player it takes it from; any other owner runs the floor from its
// record (whatever it was waiting for is not coming); anyone else is shown the floor by the owner,
// which runs it from its record if it was taking the floor over from this player.
void CoopFloorOwners::again(std::uint64_t id, std::int32_t floor, bool anew, Orders& orders) {
  Row& r = row(floor);
  if (r.owner == id && r.taking_from != 0) {
    // It was taking the floor over from a player still on it, which still runs the floor or will
    // hand it on: asked again, so that state is not left behind.
    // In the term it was named in: a state given for the first order serves this one too.
    orders.push_back(CoopTakeFloor{coop_floor_byte(floor), r.taking_from, id, r.named});
    show_to_all(floor, orders);
  } else if (r.owner == id && r.handed_by != 0 && anew) {
    // A live hand-on to it is under way, which it may not have had yet as it loaded the floor again:
    // it is named again for this stay, to run the floor from that hand-on. Asked again, it was not
    // coming.
    orders.push_back(CoopFloorOwnership{coop_floor_byte(floor), r.owner, r.heir, r.named, r.handed_age});
    show_to_all(floor, orders);
  } else if (r.owner == 0 || r.owner == id) {
    r.owner = id;
    r.taking_from = 0;
    r.handed_by = 0;
    r.handed_age = 0;
    run(floor, orders);
    show_to_all(floor, orders);
  } else {
    if (r.taking_from == id) {
      // The floor was being taken over from this player, which no longer runs it: its snapshot is
      // not coming, so the new owner runs the floor from its record.
      r.taking_from = 0;
      run(floor, orders);
    }
    show(floor, id, orders);
  }
}

// Every other player on the floor is shown it by its owner, but those the orders so far already
// reach: the one a take-over takes the floor from, and those already shown it by the owner.
void CoopFloorOwners::show_to_all(std::int32_t floor, Orders& orders) {
  const std::uint64_t owner = m_rows[static_cast<std::size_t>(floor - 1)].owner;
  const auto reached = [&](std::uint64_t id) {
    return std::any_of(orders.begin(), orders.end(), [&](const CoopFloorOrder& order) {
      if (const auto* show = std::get_if<CoopShowFloor>(&order))
        return show->floor == floor && show->runner == owner && show->shown_to == id;
      if (const auto* take = std::get_if<CoopTakeFloor>(&order))
        return take->floor == floor && take->taker == owner && take->runner == id;
      return false;
    });
  };
  for (const Player& p : m_players) {
    if (p.floor == floor && p.id != owner && !reached(p.id)) show(floor, p.id, orders);
  }
}

// Whenever a floor's runner changes, for whatever reason, every other player on the floor is told to
// watch the new runner, whatever it is doing at that moment: nobody is left waiting on a runner that
// has gone, or watching one that no longer runs the floor. Then the owners and heirs that changed
// are told to everyone.
void CoopFloorOwners::settle(const Rows& before, Orders& orders) {
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    const std::uint64_t owner = row(floor).owner;
    if (owner != 0 && owner != before[static_cast<std::size_t>(floor - 1)].owner) show_to_all(floor, orders);
  }
  for (std::int32_t floor = 1; floor <= COOP_FLOORS; ++floor) {
    Row& r = row(floor);
    r.heir = r.owner != 0 ? most_senior_on(floor, r.owner) : 0;
    const Row& was = before[static_cast<std::size_t>(floor - 1)];
    if (r.owner != was.owner || r.heir != was.heir)
      orders.push_back(CoopFloorOwnership{coop_floor_byte(floor), r.owner, r.heir, r.named, r.handed_age});
  }
}

std::optional<std::uint64_t> CoopFloorOwners::owner(std::int32_t floor) const {
  if (!coop_floor_known(floor) || m_rows[static_cast<std::size_t>(floor - 1)].owner == 0) return {};
  return m_rows[static_cast<std::size_t>(floor - 1)].owner;
}

std::optional<std::uint64_t> CoopFloorOwners::heir(std::int32_t floor) const {
  if (!coop_floor_known(floor) || m_rows[static_cast<std::size_t>(floor - 1)].heir == 0) return {};
  return m_rows[static_cast<std::size_t>(floor - 1)].heir;
}

bool CoopFloorOwners::records_kept_from(std::uint64_t id, std::int32_t floor) const {
  if (id == 0 || !coop_floor_known(floor)) return false;
  // The player a take-over takes the floor from may still send what it ran.
  return owner(floor) == id || m_rows[static_cast<std::size_t>(floor - 1)].taking_from == id;
}

std::uint64_t CoopFloorOwners::most_senior_on(std::int32_t floor, std::uint64_t except) const {
  for (const Player& p : m_players)
    if (p.floor == floor && p.id != except) return p.id;
  return 0;
}

std::uint64_t CoopFloorOwners::most_senior_ready_on(std::int32_t floor) const {
  for (const Player& p : m_players)
    if (p.floor == floor && !p.held) return p.id;
  return 0;
}

bool CoopFloorOwners::on_floor(std::uint64_t id, std::int32_t floor) const {
  return id != 0 && std::any_of(m_players.begin(), m_players.end(),
                                [&](const Player& p) { return p.id == id && p.floor == floor; });
}

bool CoopFloorOwners::senior_to(std::uint64_t a, std::uint64_t b) const {
  for (const Player& p : m_players) {
    if (p.id == a) return true;
    if (p.id == b) return false;
  }
  return false;
}
}  // namespace qv::ext
