// tests/exhaustive/coop_floor_rooms_test.cpp: every room of the host and two guests on two floors with up
// to three events, and on three floors with up to two, each in every order its messages can take
// (tests/support/coop_floor_model.h): an event is a player walking to a floor (its own: loading it
// again), a guest leaving the room, or a fourth player joining on a floor. Once nothing is left to
// deliver, each occupied floor has exactly one runner, the one the host's table names, and every
// other player on it watches that runner: nobody waits, the table holds only players in the room,
// and a floor handed on live to its new runner runs from that hand-on. Orders meant for a player's
// earlier stay on a floor it came back to cannot be told from those for its new stay: those alone
// may leave a player waiting, and one round of asking the host again heals them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/coop_floor_model.h"

namespace {
using namespace qv::ext;
using namespace qv::ext::floor_model;

std::string name(const Scenario& scenario) {
  std::string out = "{";
  for (const auto& [id, floor] : scenario.floors) {
    out += (out.size() > 1 ? "," : "") + std::string(1, "?HABC"[id]) + std::to_string(floor);
  }
  out += "}";
  for (const Event& e : scenario.events) {
    out += " " + std::string(1, "?HABC"[e.id]) +
           (e.what == Event::Leave ? " leaves" : (e.what == Event::Join ? " joins " : "->") + std::to_string(e.floor));
  }
  return out;
}

// Every room of the host and two guests on `floors` floors with up to `most` events, where an event
// is a player walking to a floor (its own: loading it again), a guest leaving the room, or a
// fourth player joining on a floor. Events of different players happen in every order anyway, so
// each player's events are listed together; floors are named in the order they first come up.
std::vector<Scenario> space(std::int32_t floors, int most) {
  std::set<std::vector<int>> seen;
  std::vector<Scenario> out;
  const auto canonical = [&](Scenario s) {
    std::stable_sort(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) { return a.id < b.id; });
    std::int32_t highest = 0;
    std::vector<int> key;
    const auto named = [&](std::int32_t floor) {
      if (floor > highest + 1) return false;
      highest = std::max(highest, floor);
      key.push_back(floor);
      return true;
    };
    for (const auto& [id, floor] : s.floors) {
      if (!named(floor)) return;
    }
    for (const Event& e : s.events) {
      key.push_back(static_cast<int>(e.id * 4 + e.what));
      if (e.what != Event::Leave && !named(e.floor)) return;
    }
    if (seen.insert(key).second) out.push_back(std::move(s));
  };
  const auto extend = [&](auto& self, const Scenario& s, int left) -> void {
    if (!s.events.empty()) canonical(s);
    if (left == 0) return;
    for (const Id id : {H, A, B, C}) {
      // A guest's leaving and the fourth player's joining are the last of their events.
      const bool ended = std::any_of(s.events.begin(), s.events.end(), [&](const Event& e) {
        return e.id == id && e.what != Event::Walk;
      });
      if (ended) continue;
      for (std::int32_t floor = 1; floor <= floors; ++floor) {
        Scenario next = s;
        next.events.push_back(id == C ? joins(C, floor) : walk(id, floor));
        self(self, next, left - 1);
      }
      if (id == A || id == B) {
        Scenario next = s;
        next.events.push_back(leaves(id));
        self(self, next, left - 1);
      }
    }
  };
  for (std::int32_t h = 1; h <= floors; ++h) {
    for (std::int32_t a = 1; a <= floors; ++a) {
      for (std::int32_t b = 1; b <= floors; ++b) extend(extend, {{{H, h}, {A, a}, {B, b}}, {}}, most);
    }
  }
  return out;
}

struct Tally {
  std::size_t scenarios = 0, worlds = 0, healed = 0, healed_scenarios = 0;
};

void explore_all(const std::vector<Scenario>& scenarios, Tally& tally) {
  for (const Scenario& scenario : scenarios) {
    World world = start(scenario.floors);
    ASSERT_EQ(unsound(world), "") << name(scenario) << ": the start";
    world.events = scenario.events;
    Explorer explorer;
    const std::string wrong = explorer.explore(world);
    ASSERT_EQ(wrong, "") << name(scenario);
    ++tally.scenarios;
    tally.worlds += explorer.worlds();
    tally.healed += explorer.healed();
    tally.healed_scenarios += explorer.healed() > 0;
  }
}

// The rooms of a space whose guests start on the host's floor or away from it, as asked (a guest not
// asked of, either way): each such part is a process of its own, so the parts spread over the cores.
enum class Start { Either, WithHost, Away };
void explore_space(std::int32_t floors, int most, Start a, Start b) {
  std::vector<Scenario> rooms = space(floors, most);
  const auto fits = [](Start want, std::int32_t floor, std::int32_t host) {
    return want == Start::Either || (want == Start::WithHost) == (floor == host);
  };
  std::erase_if(rooms, [&](const Scenario& s) {
    return !fits(a, s.floors[1].second, s.floors[0].second) || !fits(b, s.floors[2].second, s.floors[0].second);
  });
  Tally tally;
  explore_all(rooms, tally);
  std::printf("%zu rooms, %zu worlds; %zu settled worlds in %zu rooms healed by asking again\n", tally.scenarios,
              tally.worlds, tally.healed, tally.healed_scenarios);
}

TEST(CoopFloorRoomsOnTwoFloorsAllTogether, EverySettlesInEveryOrder) {
  explore_space(2, 3, Start::WithHost, Start::WithHost);
}
TEST(CoopFloorRoomsOnTwoFloorsSecondGuestAway, EverySettlesInEveryOrder) {
  explore_space(2, 3, Start::WithHost, Start::Away);
}
TEST(CoopFloorRoomsOnTwoFloorsFirstGuestAway, EverySettlesInEveryOrder) {
  explore_space(2, 3, Start::Away, Start::WithHost);
}
TEST(CoopFloorRoomsOnTwoFloorsBothGuestsAway, EverySettlesInEveryOrder) {
  explore_space(2, 3, Start::Away, Start::Away);
}
TEST(CoopFloorRoomsOnThreeFloors, EverySettlesInEveryOrder) { explore_space(3, 2, Start::Either, Start::Either); }
}  // namespace

