// tests/exhaustive/coop_floor_rooms_test.cpp: every small room, each in every order its messages can
// take (tests/support/coop_floor_model.h), and named larger rooms. An event is a player walking to a
// floor (its own: loading it again), changing its floor (as taking an object does, whether it runs
// the floor, watches it or waits on it), leaving the room, or joining it; a guest running a floor
// sends its changed record to the host at any time after, as the game does once a second. Once nothing
// is left to deliver, each occupied floor has exactly one runner, the one the host's table names,
// every other player on it watches that runner and holds the state it holds, the table holds only
// players in the room, a floor handed on live to its new runner runs from that hand-on, and no change
// made to a floor is missing from the state it is run from next, but one lost with a player who left
// the room; and on the way no game drops a change it held of its floor, puts in an older capture of a
// player than the one it holds, runs its floor from an older capture than one that player gave it,
// or (the host) takes in a record lacking changes its own held. Each part prints its size and how
// often a floor fell back to what the room still held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/coop_floor_explorer.h"
#include "tests/support/coop_floor_model.h"

namespace {
using namespace qv::ext;
using namespace qv::ext::floor_model;

// A space of rooms: the players that start in the room (in join order, the host first), each on any
// floor; a player that may join as an event instead; who may leave; how many floors and events.
struct Space {
  std::vector<Id> starting;
  Id joining = 0;
  bool acts_after_joining = false;  // the joiner may walk or leave after it joined
  std::vector<Id> leaving;
  std::int32_t floors = 2;
  int most = 2;
};

// Every room of a space. Events of different players happen in every order anyway, so each
// player's events are listed together; floors are named in the order they first come up.
std::vector<Scenario> rooms_of(const Space& space) {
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
      if ((e.what == Event::Walk || e.what == Event::Join) && !named(e.floor)) return;
    }
    if (seen.insert(key).second) out.push_back(std::move(s));
  };
  std::vector<Id> actors = space.starting;
  if (space.joining != 0) actors.push_back(space.joining);
  const auto extend = [&](auto& self, const Scenario& s, int left) -> void {
    if (!s.events.empty()) canonical(s);
    if (left == 0) return;
    for (const Id id : actors) {
      // Leaving is the last of a player's events, and so is joining unless the space says otherwise.
      const auto mine = [&](Event::What what) {
        return std::any_of(s.events.begin(), s.events.end(),
                           [&](const Event& e) { return e.id == id && e.what == what; });
      };
      if (mine(Event::Leave)) continue;
      const bool joined = mine(Event::Join);
      if (id == space.joining && joined && !space.acts_after_joining) continue;
      const bool present = id != space.joining || joined;
      for (std::int32_t floor = 1; floor <= space.floors; ++floor) {
        Scenario next = s;
        next.events.push_back(present ? walk(id, floor) : joins(id, floor));
        self(self, next, left - 1);
      }
      if (present) {
        Scenario next = s;
        next.events.push_back(changes(id));
        self(self, next, left - 1);
      }
      if (present && std::find(space.leaving.begin(), space.leaving.end(), id) != space.leaving.end()) {
        Scenario next = s;
        next.events.push_back(leaves(id));
        self(self, next, left - 1);
      }
    }
  };
  std::vector<std::pair<Id, std::int32_t>> floors;
  const auto starts = [&](auto& self) -> void {
    if (floors.size() == space.starting.size()) {
      extend(extend, {floors, {}}, space.most);
      return;
    }
    for (std::int32_t floor = 1; floor <= space.floors; ++floor) {
      floors.emplace_back(space.starting[floors.size()], floor);
      self(self);
      floors.pop_back();
    }
  };
  starts(starts);
  return out;
}

struct Tally {
  std::size_t rooms = 0, worlds = 0, settled = 0, fell_back = 0, fell_back_rooms = 0;
};

// Checked: every world is digested in full as well as from its unchanged games' digests, which must
// agree.
void explore_room(const Scenario& room, Tally& tally, bool uploads_at_once = false, bool checked = false) {
  World world = start(room.floors);
  world.uploads_at_once = uploads_at_once || room.uploads_at_once;
  world.refused = room.refused;
  ASSERT_EQ(unsound(world), "") << name(room) << ": the start";
  world.events = room.events;
  Explorer explorer;
  if (checked) explorer.keep_settled();
  ASSERT_EQ(explorer.explore(world), "") << name(room);
  if (checked) {
    ASSERT_EQ(explorer.misdigested(), 0u) << name(room);
    ASSERT_EQ(explorer.settled_worlds().size(), explorer.settled()) << name(room);
  }
  ++tally.rooms;
  tally.worlds += explorer.worlds();
  tally.settled += explorer.settled();
  tally.fell_back += explorer.fell_back();
  tally.fell_back_rooms += explorer.fell_back() > 0 ? 1 : 0;
}

// How big a part is: a space that shrinks, or orders the model no longer reaches, fail here. The
// counts follow from the floor steps' messages, so a change to the steps may move them: update
// them from the line each part prints.
struct Size {
  std::size_t rooms, worlds;
};

// A part of a space, a process of its own so that the parts spread over the cores: its rooms whose
// guests start on the host's floor or away from it as asked, and of those every `shards`th from
// `shard` on.
enum class Start { Either, WithHost, Away };
struct Part {
  Start a = Start::Either, b = Start::Either;
  std::size_t shard = 0, shards = 1;
  bool checked = false;
  std::vector<std::int32_t> from = {};  // the players' starting floors exactly; empty: any
  bool uploads_at_once = false;         // a runner's changed record goes with each change
};
void explore_part(const Space& space, Part part, Size size) {
  const auto fits = [](Start want, const Scenario& s, std::size_t i) {
    return want == Start::Either || (want == Start::WithHost) == (s.floors[i].second == s.floors[0].second);
  };
  const auto from = [&](const Scenario& s) {
    if (part.from.empty()) return true;
    std::vector<std::int32_t> floors;
    for (const auto& [id, floor] : s.floors) floors.push_back(floor);
    return floors == part.from;
  };
  std::vector<Scenario> rooms = rooms_of(space);
  std::erase_if(rooms, [&](const Scenario& s) { return !fits(part.a, s, 1) || !fits(part.b, s, 2) || !from(s); });
  Tally tally;
  for (std::size_t i = part.shard; i < rooms.size(); i += part.shards) {
    explore_room(rooms[i], tally, part.uploads_at_once, part.checked);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("%zu rooms, %zu worlds, %zu of them settled; a floor fell back to what the room still held of it in "
              "%zu settled worlds of %zu rooms\n",
              tally.rooms, tally.worlds, tally.settled, tally.fell_back, tally.fell_back_rooms);
  if (size.rooms == 0) return;  // a part run by hand, of no fixed size
  EXPECT_EQ(tally.rooms, size.rooms);
  EXPECT_EQ(tally.worlds, size.worlds);
}

// The largest spaces (THREE_ON_TWO_FOUR and FOUR_ON_TWO_THREE, some 1.1 billion worlds and three
// quarters of an hour of one core, and the spaces of the rooms where several players write one slot)
// are too long for the test command: their parts are skipped unless QV_EXHAUSTIVE_LARGE=1, but for
// one part of each of the two largest, which the test command explores. Run them by hand from the
// build folder, a part a process:
//   QV_EXHAUSTIVE_LARGE=1 ctest -R '^exhaustive_tests[.]' -j N
void explore_large_part(const Space& space, Part part, Size size) {
  const char* large = std::getenv("QV_EXHAUSTIVE_LARGE");
  if (large == nullptr || std::string(large) != "1") GTEST_SKIP() << "a large space: run with QV_EXHAUSTIVE_LARGE=1";
  explore_part(space, std::move(part), size);
}

// The host and two guests, a fourth player joining among the events.
const Space THREE_ON_TWO{{H, A, B}, C, false, {A, B}, 2, 3};
const Space THREE_ON_THREE{{H, A, B}, C, false, {A, B}, 3, 2};
// The host and one guest, up to five events.
const Space TWO_ON_THREE{{H, B}, 0, false, {B}, 3, 5};
// Up to six events: some 67,000 rooms and 400 million worlds, an hour of one core sanitized, too
// long for the test command. Run by hand, a shard a process:
//   exhaustive_tests --gtest_also_run_disabled_tests --gtest_filter='*SixEvents*/N' for N in 0 to 7
const Space TWO_ON_THREE_SIX{{H, B}, 0, false, {B}, 3, 6};
// Four players, the fourth in the room from the start or joining, and then walking or leaving.
const Space FOUR_ON_TWO{{H, A, B, C}, 0, false, {A, B, C}, 2, 2};
const Space FOUR_JOINING_ON_TWO{{H, A, B}, C, true, {A, B, C}, 2, 2};
// The host and two guests, up to four events, from each start.
const Space THREE_ON_TWO_FOUR{{H, A, B}, 0, false, {A, B}, 2, 4};
// Four players, up to three events, from three starts: all on one floor, the first guest with the
// host, and each guest beside another; a runner's changed record goes to the host with each change,
// as in the named rooms of four.
const Space FOUR_ON_TWO_THREE{{H, A, B, C}, 0, false, {A, B, C}, 2, 3};
// The host and a guest on another floor, up to five events, a third player joining among them.
const Space TWO_JOINING_ON_TWO_FIVE{{H, A}, C, false, {A}, 2, 5};

// Rooms the spaces above do not hold, and those that once ran a floor from an older record.
const std::vector<NamedRoom> NAMED = [] {
  std::vector<NamedRoom> rooms = {
    {"a player back on its floor after a hand-on it never used, which the floor's runner took after",
     {{{H, 1}, {B, 1}}, {walk(B, 2), walk(H, 3), walk(H, 1), changes(H), walk(H, 3), walk(B, 1)}}},
    {"a watcher handed a floor on live comes back to it after another player changed it (its giver gone to 1)",
     {{{H, 4}, {A, 2}, {B, 2}, {C, 1}}, {walk(B, 3), walk(A, 1), walk(C, 2), changes(C), walk(C, 1), walk(B, 2)}}},
    {"a watcher handed a floor on live comes back to it after another player changed it (its giver gone to 3)",
     {{{H, 4}, {A, 2}, {B, 2}, {C, 1}}, {walk(B, 3), walk(A, 3), walk(C, 2), changes(C), walk(C, 1), walk(B, 2)}}},
    // As the last, with the host as the floor's first runner, which keeps the room to three players.
    {"a watcher handed a floor on live comes back to it and watches another player, which changes it and leaves",
     {{{H, 2}, {B, 2}, {C, 1}}, {walk(B, 3), walk(H, 1), walk(C, 2), changes(C), walk(B, 2), leaves(C)}}},
    {"the host takes a floor back from a guest that changed it, and hands it on again",
     {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), changes(A), walk(H, 1), walk(H, 2)}}},
    {"a player bounces between floors as the runner leaves",
     {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), walk(A, 2), walk(A, 1), walk(B, 2)}}},
    {"a player bounces between floors as the runner leaves, and another leaves the room",
     {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), walk(A, 2), walk(A, 1), leaves(B)}}},
    {"the runner and a player both bounce between floors",
     {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), walk(A, 2), walk(A, 1)}}},
    // The host's world cannot read the first guest's records: one it kept aside on the floor is
    // dropped when the host leaves, and the floor's next runner is given the world's own.
    {"the host's world refuses a record it kept aside of a floor it leaves, which another player runs later",
     {{{H, 1}, {A, 2}, {B, 1}}, {walk(H, 2), changes(A), walk(H, 1), walk(A, 1), walk(B, 2)}, A}},
  };
  rooms.insert(rooms.end(), ONCE_RUN_FROM_AN_OLDER_RECORD.begin(), ONCE_RUN_FROM_AN_OLDER_RECORD.end());
  rooms.insert(rooms.end(), ONCE_LOST_A_CHANGE.begin(), ONCE_LOST_A_CHANGE.end());
  return rooms;
}();

// The named rooms of so many players and of `fewest` to `most` events, every `shards`th of them from
// `shard` on.
void explore_named(std::size_t players, std::size_t shard, std::size_t shards, std::size_t fewest, std::size_t most,
                   Size size) {
  Tally tally;
  std::size_t index = 0;
  for (const auto& [what, room] : NAMED) {
    const std::size_t events = room.events.size();
    if (room.floors.size() != players || events > most || events < fewest || index++ % shards != shard) continue;
    SCOPED_TRACE(what);
    // Four players' rooms, and three players' rooms of six events, send each change's record at
    // once: with the uploads as actions of their own they hold hundreds of millions of worlds.
    explore_room(room, tally, players == 4 || (players == 3 && events == 6));
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("%zu rooms, %zu worlds, %zu of them settled; a floor fell back to what the room still held of it in "
              "%zu settled worlds of %zu rooms\n",
              tally.rooms, tally.worlds, tally.settled, tally.fell_back, tally.fell_back_rooms);
  if (size.rooms == 0) return;  // run by hand, of no fixed size
  EXPECT_EQ(tally.rooms, size.rooms);
  EXPECT_EQ(tally.worlds, size.worlds);
}

TEST(CoopFloorRoomsNamedOfTwo, EverySettlesInEveryOrder) { explore_named(2, 0, 1, 0, 6, {5, 492344}); }
TEST(CoopFloorRoomsNamedOfThree, EverySettlesInEveryOrder) { explore_named(3, 0, 1, 0, 5, {16, 18921701}); }
TEST(CoopFloorRoomsNamedOfFour, EverySettlesInEveryOrder) { explore_named(4, 0, 1, 0, 3, {1, 938484}); }
TEST(CoopFloorRoomsNamedOfThreeSixEvents, EverySettlesInEveryOrder) {
  explore_named(3, 0, 1, 6, 6, {1, 26308145});
}
// The named rooms of four players and six events: with every player on a floor changing it, each
// takes more than a quarter of an hour of one core, too long for the test command. Run by hand, a
// room a process:
//   exhaustive_tests --gtest_also_run_disabled_tests --gtest_filter='*NamedOfFourSixEvents*/N' for N in 0 and 1
class DISABLED_CoopFloorRoomsNamedOfFourSixEvents : public testing::TestWithParam<std::size_t> {};
TEST_P(DISABLED_CoopFloorRoomsNamedOfFourSixEvents, EverySettlesInEveryOrder) {
  explore_named(4, GetParam(), 2, 6, 6, {0, 0});
}
INSTANTIATE_TEST_SUITE_P(Rooms, DISABLED_CoopFloorRoomsNamedOfFourSixEvents, testing::Range<std::size_t>(0, 2));

TEST(CoopFloorRoomsOfThreeOnTwoFloorsAllTogether, EverySettlesInEveryOrder) {
  explore_part(THREE_ON_TWO, {Start::WithHost, Start::WithHost}, {641, 14895890});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsSecondGuestAway, EverySettlesInEveryOrder) {
  explore_part(THREE_ON_TWO, {Start::WithHost, Start::Away}, {641, 12549512});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFirstGuestAway, EverySettlesInEveryOrder) {
  explore_part(THREE_ON_TWO, {Start::Away, Start::WithHost}, {641, 11637845});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsBothGuestsAway, EverySettlesInEveryOrder) {
  explore_part(THREE_ON_TWO, {Start::Away, Start::Away}, {641, 34219796});
}
TEST(CoopFloorRoomsOfThreeOnThreeFloors, EverySettlesInEveryOrder) { explore_part(THREE_ON_THREE, {}, {837, 514941}); }
TEST(CoopFloorRoomsOfTwoOnThreeFloors1, EverySettlesInEveryOrder) {
  explore_part(TWO_ON_THREE, {.shard = 0, .shards = 3}, {4740, 17199904});
}
TEST(CoopFloorRoomsOfTwoOnThreeFloors2, EverySettlesInEveryOrder) {
  explore_part(TWO_ON_THREE, {.shard = 1, .shards = 3}, {4739, 17232096});
}
TEST(CoopFloorRoomsOfTwoOnThreeFloors3, EverySettlesInEveryOrder) {
  explore_part(TWO_ON_THREE, {.shard = 2, .shards = 3}, {4739, 16786893});
}
class DISABLED_CoopFloorRoomsOfTwoOnThreeFloorsSixEvents : public testing::TestWithParam<std::size_t> {};
TEST_P(DISABLED_CoopFloorRoomsOfTwoOnThreeFloorsSixEvents, EverySettlesInEveryOrder) {
  explore_part(TWO_ON_THREE_SIX, {.shard = GetParam(), .shards = 8}, {0, 0});
}
INSTANTIATE_TEST_SUITE_P(Shards, DISABLED_CoopFloorRoomsOfTwoOnThreeFloorsSixEvents, testing::Range<std::size_t>(0, 8));
TEST(CoopFloorRoomsOfFourOnTwoFloors, EverySettlesInEveryOrder) { explore_part(FOUR_ON_TWO, {}, {1152, 4748528}); }
TEST(CoopFloorRoomsOfFourJoiningOnTwoFloors, EverySettlesInEveryOrder) {
  explore_part(FOUR_JOINING_ON_TWO, {}, {464, 324665});
}

// Each start's rooms in shards, a process each.
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsTogether1, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 0, .shards = 4, .from = {1, 1, 1}}, {570, 32351538});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsTogether2, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 1, .shards = 4, .from = {1, 1, 1}}, {570, 34972889});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsTogether3, EverySettlesInEveryOrder) {
  explore_part(THREE_ON_TWO_FOUR, {.shard = 2, .shards = 4, .from = {1, 1, 1}}, {570, 26247447});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsTogether4, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 3, .shards = 4, .from = {1, 1, 1}}, {570, 31091369});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsSecondGuestAway1, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 0, .shards = 4, .from = {1, 1, 2}}, {570, 45407260});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsSecondGuestAway2, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 1, .shards = 4, .from = {1, 1, 2}}, {570, 38509984});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsSecondGuestAway3, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 2, .shards = 4, .from = {1, 1, 2}}, {570, 32434830});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsSecondGuestAway4, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 3, .shards = 4, .from = {1, 1, 2}}, {570, 39558933});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsFirstGuestAway1, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 0, .shards = 4, .from = {1, 2, 1}}, {570, 39426440});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsFirstGuestAway2, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 1, .shards = 4, .from = {1, 2, 1}}, {570, 39209067});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsFirstGuestAway3, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 2, .shards = 4, .from = {1, 2, 1}}, {570, 34790655});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsFirstGuestAway4, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 3, .shards = 4, .from = {1, 2, 1}}, {570, 43560470});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsBothGuestsAway1, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 0, .shards = 4, .from = {1, 2, 2}}, {570, 50457544});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsBothGuestsAway2, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 1, .shards = 4, .from = {1, 2, 2}}, {570, 52567323});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsBothGuestsAway3, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 2, .shards = 4, .from = {1, 2, 2}}, {570, 52673573});
}
TEST(CoopFloorRoomsOfThreeOnTwoFloorsFourEventsBothGuestsAway4, EverySettlesInEveryOrder) {
  explore_large_part(THREE_ON_TWO_FOUR, {.shard = 3, .shards = 4, .from = {1, 2, 2}}, {570, 64991414});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsAllTogether1, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.shard = 0, .shards = 2, .from = {1, 1, 1, 1}, .uploads_at_once = true},
                     {496, 115319520});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsAllTogether2, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.shard = 1, .shards = 2, .from = {1, 1, 1, 1}, .uploads_at_once = true},
                     {495, 78281491});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsInTwos1, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.shard = 0, .shards = 2, .from = {1, 1, 2, 2}, .uploads_at_once = true},
                     {496, 35818084});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsInTwos2, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.shard = 1, .shards = 2, .from = {1, 1, 2, 2}, .uploads_at_once = true},
                     {495, 29060958});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsApart1, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.shard = 0, .shards = 2, .from = {1, 2, 1, 2}, .uploads_at_once = true},
                     {496, 33024062});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsApart2, EverySettlesInEveryOrder) {
  explore_part(FOUR_ON_TWO_THREE, {.shard = 1, .shards = 2, .from = {1, 2, 1, 2}, .uploads_at_once = true},
               {495, 24245058});
}

// Rooms where several players write the same slot, each as it names whether records go with writes.
TEST(CoopFloorRoomsSlotsWrittenBySeveral, EverySettlesInEveryOrder) {
  Tally tally;
  for (const auto& [what, room] : SLOTS_WRITTEN_BY_SEVERAL) {
    SCOPED_TRACE(what);
    explore_room(room, tally);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("%zu rooms, %zu worlds, %zu of them settled; a floor fell back to what the room still held of it in "
              "%zu settled worlds of %zu rooms\n",
              tally.rooms, tally.worlds, tally.settled, tally.fell_back, tally.fell_back_rooms);
}
// The spaces those rooms come from: four players from two more starts, and a joiner.
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsOneGuestAway, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.from = {1, 1, 2, 1}}, {0, 0});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsHostAlone, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.from = {1, 2, 2, 2}, .uploads_at_once = true}, {0, 0});
}
TEST(CoopFloorRoomsOfFourOnTwoFloorsThreeEventsLastGuestAway, EverySettlesInEveryOrder) {
  explore_large_part(FOUR_ON_TWO_THREE, {.from = {1, 1, 1, 2}, .uploads_at_once = true}, {0, 0});
}
TEST(CoopFloorRoomsOfTwoJoiningOnTwoFloorsFiveEvents, EverySettlesInEveryOrder) {
  explore_large_part(TWO_JOINING_ON_TWO_FIVE, {.from = {1, 2}}, {0, 0});
}

// The explorer checked against itself over every room of the smaller spaces; run by hand after a
// change to how it digests worlds.
TEST(DISABLED_CoopFloorExplorer, DigestsEveryWorldAsInFull) {
  for (const Space* space : {&THREE_ON_TWO, &THREE_ON_THREE, &TWO_ON_THREE, &FOUR_ON_TWO, &FOUR_JOINING_ON_TWO}) {
    explore_part(*space, {.checked = true}, {0, 0});
    if (::testing::Test::HasFatalFailure()) return;
  }
}
}  // namespace
