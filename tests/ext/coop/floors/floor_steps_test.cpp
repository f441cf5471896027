// tests/ext/coop/floors/floor_steps_test.cpp: the floor steps of several games and the host's owners table
// run together in one process, with the room's links between them as queues: players arrive on
// floors, load them again, leave them, leave the room and join it while every message is delivered
// and handled in every order the links allow (each link keeps its own order; the links are not
// ordered among themselves; the host may hold what it received while others act). Once nothing is
// left to deliver, each occupied floor has exactly one runner, the one the host's table names, and
// every other player on it watches that runner: nobody waits, the table holds only players in the
// room, and a floor handed on live to its new runner runs from that hand-on. Orders meant for a
// player's earlier stay on a floor it came back to cannot be told from those for its new stay:
// those alone may leave a player waiting, and one round of asking the host again heals them.
#include "port/ext/coop/floors/floor_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/coop_floor_model.h"

namespace {
using namespace qv::ext;
using namespace qv::ext::floor_model;

struct Scenario {
  std::vector<std::pair<Id, std::int32_t>> floors;  // join order and starting floors
  std::vector<Event> events;
};

Event walk(Id id, std::int32_t floor) { return {Event::Walk, id, floor}; }
Event leaves(Id id) { return {Event::Leave, id, 0}; }
Event joins(Id id, std::int32_t floor) { return {Event::Join, id, floor}; }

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
      const bool gone = std::any_of(s.events.begin(), s.events.end(), [&](const Event& e) {
        return e.id == id && e.what == Event::Leave;
      });
      const bool joined = id != C || std::any_of(s.events.begin(), s.events.end(), [&](const Event& e) {
        return e.id == C;
      });
      if (gone || (id == C && joined)) continue;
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

// Every room of the host and two guests with up to two events on two or three floors.
TEST(CoopFloorSteps, EveryRoomOfThreePlayersSettlesInEveryOrder) {
  Tally tally;
  explore_all(space(3, 2), tally);
  explore_all(space(2, 2), tally);
  std::printf("%zu rooms, %zu worlds; %zu settled worlds in %zu rooms healed by asking again\n", tally.scenarios,
              tally.worlds, tally.healed, tally.healed_scenarios);
}

TEST(CoopFloorSteps, EveryOrderOfTheMessagesLeavesEachFloorOneRunnerWatchedByTheRest) {
  const std::vector<std::pair<const char*, Scenario>> scenarios = {
      {"a player arrives on a floor as its runner, the host, leaves it",
       {{{H, 1}, {A, 1}, {B, 2}}, {walk(B, 1), walk(H, 3)}}},
      {"a player arrives on a floor as its runner, a guest, leaves it",
       {{{H, 3}, {A, 1}, {B, 1}, {C, 2}}, {walk(C, 1), walk(A, 2)}}},
      {"a more senior player arrives as the runner leaves the room",
       {{{H, 2}, {A, 3}, {B, 1}, {C, 1}}, {walk(A, 1), leaves(B)}}},
      {"the runner leaves the room as a player arrives, the heir watching",
       {{{H, 2}, {A, 1}, {B, 1}, {C, 3}}, {walk(C, 1), leaves(A)}}},
      {"three players change floors together",
       {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), walk(A, 2), walk(B, 2)}}},
      {"the runner leaves and comes back as another player leaves",
       {{{H, 1}, {A, 1}, {B, 2}}, {walk(H, 2), walk(H, 1), walk(A, 3)}}},
      {"a take-over overtaken by the players it concerns moving on",
       {{{H, 2}, {A, 1}, {B, 1}}, {walk(H, 1), walk(A, 2), walk(B, 3)}}},
      {"a runner leaves the room as it arrives on a floor, and a later player joins there",
       {{{H, 1}, {A, 2}}, {walk(A, 3), walk(H, 2), leaves(A), joins(C, 3)}}},
  };
  for (const auto& [what, scenario] : scenarios) {
    World world = start(scenario.floors);
    ASSERT_EQ(unsound(world), "") << what << ": the start";
    world.events = scenario.events;
    Explorer explorer;
    EXPECT_EQ(explorer.explore(world), "") << what;
    EXPECT_GT(explorer.worlds(), 50u) << what;
  }
}

// Larger rooms from seeds: four players walking among three floors (or loading their floor again),
// one or two of them leaving the room, each run's actions in an order of its own.
TEST(CoopFloorSteps, RandomOrdersOfLargerRoomsSettleTheSameWay) {
  constexpr unsigned SEEDS = 1000;
  unsigned healed = 0;
  for (unsigned seed = 1; seed <= SEEDS; ++seed) {
    std::uint64_t now = 0;
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    World world = start({{H, 1 + pick(3)}, {A, 1 + pick(3)}, {B, 1 + pick(3)}, {C, 1 + pick(3)}});
    ASSERT_EQ(unsound(world), "") << "seed " << seed;
    std::vector<Id> staying = {H, A, B, C};
    for (int n = 0; n < 7; ++n) {
      const Id id = staying[static_cast<std::size_t>(pick(static_cast<int>(staying.size())))];
      if (id != H && pick(8) == 0) {
        world.events.push_back(leaves(id));
        std::erase(staying, id);
      } else {
        world.events.push_back(walk(id, 1 + pick(3)));
      }
    }
    std::string path;
    for (auto next = actions(world); !next.empty(); next = actions(world)) {
      path += act(world, next[static_cast<std::size_t>(pick(static_cast<int>(next.size())))]) + "; ";
    }
    // A player that bounced between floors may have obeyed an order meant for its earlier stay
    // and wait on a snapshot that will never come: one round of asking again heals it.
    const std::string first = unsound(world);
    if (!first.empty()) {
      ASSERT_TRUE(world.stale) << "seed " << seed << ": " << first << "\n  after: " << path;
      ask_again(world, now);
      ++healed;
    }
    ASSERT_EQ(unsound(world), "") << "seed " << seed << " after: " << path;
  }
  // Most orders settle without anyone asking again.
  EXPECT_LT(healed, SEEDS / 50);
}

// The host's order to show the floor never reaches its runner (as when the runner had already
// left): the newcomer waits, asks the host again after a while, and is then shown the floor.
TEST(CoopFloorSteps, APlayerWhoseShowingWentAstrayAsksAgainAndIsShownTheFloor) {
  World world = start({{H, 1}, {A, 2}});
  world.events = {walk(A, 1)};
  act(world, actions(world).front());  // A walks to floor 1
  pass(world, world.game(A));
  while (world.links.contains({A, H})) act(world, {Action::Deliver, 0, {A, H}});
  ASSERT_EQ(world.game(H).steps.part(), CoopFloorPart::Running);
  world.links.erase({H, A});  // the host's orders and its snapshot go astray
  settle_in_order(world);
  Game& a = world.game(A);
  ASSERT_EQ(a.steps.part(), CoopFloorPart::Waiting);

  pass(world, a, COOP_FLOOR_ASK_AGAIN_MS - 1);
  EXPECT_TRUE(world.links.empty()) << "asked again too soon";
  pass(world, a, COOP_FLOOR_ASK_AGAIN_MS);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(a.steps.part(), CoopFloorPart::Watching);
  EXPECT_EQ(a.steps.watched(), H);
}

// A runner that waits for a live hand-on that never comes runs the floor from its record when it
// asks again, and shows it to the others on it.
TEST(CoopFloorSteps, AnOwnerWaitingForAFloorThatNeverCameRunsItFromItsRecord) {
  World world = start({{H, 2}, {A, 1}, {B, 1}});
  world.events = {walk(A, 3)};
  act(world, actions(world).front());  // A hands floor 1 on to B and walks to floor 3
  world.links.erase({A, B});            // the snapshot is lost
  world.handed[1].reset();
  settle_in_order(world);
  Game& b = world.game(B);
  ASSERT_EQ(b.steps.part(), CoopFloorPart::Waiting);
  pass(world, b, COOP_FLOOR_ASK_AGAIN_MS);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(b.steps.part(), CoopFloorPart::Running);
}
}  // namespace
