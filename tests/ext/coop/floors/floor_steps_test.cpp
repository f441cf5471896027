// tests/ext/coop/floors/floor_steps_test.cpp: the floor steps of several games and the host's owners table
// run together in one process (tests/support/coop_floor_model.h): rooms of three and four players
// named here, each in every order its messages can take, larger rooms in random orders, and players
// whose showing or hand-on went astray asking the host again. The spaces of small rooms, and the
// larger named rooms, are explored in tests/exhaustive.
#include "port/ext/coop/floors/floor_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/coop_floor_explorer.h"
#include "tests/support/coop_floor_model.h"

namespace {
using namespace qv::ext;
using namespace qv::ext::floor_model;

TEST(CoopFloorSteps, EveryOrderOfTheMessagesLeavesEachFloorOneRunnerWatchedByTheRest) {
  std::vector<NamedRoom> scenarios = {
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
      {"the same runner is ordered to show a player its floor twice as runners change",
       {{{H, 2}, {A, 1}, {B, 3}}, {walk(H, 1), walk(B, 1), walk(H, 3)}}},
      {"a runner leaves the room as it arrives on a floor, and a later player joins there",
       {{{H, 1}, {A, 2}}, {walk(A, 3), walk(H, 2), leaves(A), joins(C, 3)}}},
      {"a runner changes its floor as a more senior player arrives to take it over",
       {{{H, 2}, {A, 1}, {B, 1}}, {changes(A), walk(H, 1)}}},
      {"a runner changes its floor and leaves the room as its watcher leaves the floor",
       {{{H, 2}, {A, 1}, {B, 1}}, {changes(A), leaves(A), walk(B, 2)}}},
      // Each of these once left a floor older than a state a player held of it.
      {"a new runner's writes reach a player before the order to watch it",
       {{{H, 1}, {A, 1}, {B, 1}}, {walk(H, 2), changes(A)}}},
      {"a joiner gives its floor to a guest before the host's roster names it",
       {{{H, 1}, {A, 1}, {B, 1}}, {walk(A, 2), joins(C, 2)}}},
      {"the host loads its floor again while a guest that changed it gives it over",
       {{{H, 1}, {A, 2}, {B, 1}}, {walk(H, 2), walk(H, 2), changes(A)}}},
      {"a player loads its floor again while it takes the floor over",
       {{{H, 1}, {A, 1}, {B, 2}}, {walk(H, 2), walk(H, 2), walk(H, 1)}}},
      {"a player handed a floor on live changes it as its giver comes back and goes again",
       {{{H, 1}, {B, 1}}, {walk(H, 1), walk(H, 2), walk(H, 1), walk(H, 2), changes(B)}}},
      {"a player handed a floor on live leaves it as its giver comes back",
       {{{H, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), walk(H, 2), walk(H, 1), walk(B, 3)}}},
      {"a runner's changes, its records and its leaving the room reach the host in any order",
       {{{H, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), changes(B), changes(B), leaves(B)}}},
      {"a runner changes its floor and gives it to a taker that leaves before it puts it in",
       {{{H, 1}, {B, 1}}, {walk(H, 2), walk(H, 1), walk(B, 2), changes(B), walk(B, 3)}}},
  };
  scenarios.insert(scenarios.end(), ONCE_RUN_FROM_AN_OLDER_RECORD.begin(), ONCE_RUN_FROM_AN_OLDER_RECORD.end());
  scenarios.insert(scenarios.end(), RUNNERS_LEAVING_WITH_RECORDS_ON_THEIR_WAY.begin(),
                   RUNNERS_LEAVING_WITH_RECORDS_ON_THEIR_WAY.end());
  // Of the rooms that once lost a change, those of a few events (tests/exhaustive explores the rest).
  for (const NamedRoom& room : ONCE_LOST_A_CHANGE) {
    if (room.second.events.size() <= 2) scenarios.push_back(room);
  }
  for (const auto& [what, scenario] : scenarios) {
    World world = start(scenario.floors);
    ASSERT_EQ(unsound(world), "") << what << ": the start";
    world.events = scenario.events;
    world.uploads_at_once = scenario.uploads_at_once;
    Explorer explorer;
    EXPECT_EQ(explorer.explore(world), "") << what;
    EXPECT_GT(explorer.worlds(), 50u) << what;
  }
}

// Larger rooms from seeds: four players walking among three floors (or loading their floor again)
// and changing the floors they run, one or two of them leaving the room, each run's actions in an
// order of its own.
TEST(CoopFloorSteps, RandomOrdersOfLargerRoomsSettleTheSameWay) {
  constexpr unsigned SEEDS = 1000;
  for (unsigned seed = 1; seed <= SEEDS; ++seed) {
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
      } else if (pick(4) == 0) {
        world.events.push_back(changes(id));
      } else {
        world.events.push_back(walk(id, 1 + pick(3)));
      }
    }
    std::string path;
    for (auto next = actions(world); !next.empty(); next = actions(world)) {
      path += act(world, next[static_cast<std::size_t>(pick(static_cast<int>(next.size())))]) + "; ";
    }
    ASSERT_EQ(unsound(world), "") << "seed " << seed << " after: " << path;
  }
}

// A long stay on one floor: four players write its two slots 5,000 times between them, one of the
// guests leaving the room and coming back 200 times, each round's actions in an order of its own.
// What each game keeps of the floor (its newest writes, its state's stamps, the snapshots it holds)
// and what goes on the links stays within the floor's slots however long the room plays, every
// round settles soundly, and a watcher writing its floor as its runner walks off still settles in
// every order after it.
TEST(CoopFloorSteps, WhatAGameKeepsOfAFloorStaysWithinItsSlotsHoweverLongItPlays) {
  constexpr int ROUNDS = 200, WRITES_A_ROUND = 25;
  World world = start({{H, 1}, {A, 1}, {B, 1}, {C, 1}});
  std::mt19937 random(1);
  const auto within = [](const std::vector<CoopFloorSlot>& slots) { return slots.size() <= SLOTS; };
  const auto fits = [&](const CoopMessage& message) {
    if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) return within(writes->slots);
    if (const auto* record = std::get_if<CoopFloorRecord>(&message)) {
      return record->holds.size() <= SLOTS && within(record->slots);
    }
    if (const auto* snapshot = std::get_if<CoopFloorSnapshot>(&message)) {
      return snapshot->holds.size() <= SLOTS && within(snapshot->slots);
    }
    if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
      return std::all_of(orders->writes.begin(), orders->writes.end(),
                         [&](const CoopFloorWrites& writes) { return within(writes.slots); });
    }
    return true;
  };
  const auto kept_within = [&](const Game& g) {
    const CoopFloorSteps& steps = *g.steps;
    if (steps.slots(1).size() > SLOTS || steps.holds(1).size() > SLOTS || steps.held().size() > 3 * PLAYERS) {
      return false;
    }
    const CoopFloorSteps::KeptRecord* kept = steps.kept(1);
    if (kept != nullptr && (kept->record.holds.size() > SLOTS || !within(kept->record.slots))) return false;
    return std::all_of(steps.held().begin(), steps.held().end(), [&](const auto& held) {
      return held.second.snapshot.holds.size() <= SLOTS && within(held.second.snapshot.slots);
    });
  };
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Id leaver = A + static_cast<Id>(round % 3);
    const Id writers[] = {H, A, B, C};
    // The round's writes a few at a time, the last few with the leaver's going, then its coming back.
    for (int written = 0, phase = 0; phase < 5; ++phase) {
      if (phase < 3) {
        for (; written < WRITES_A_ROUND * (phase + 1) / 3; ++written) {
          world.events.push_back(changes(writers[written % 4]));
        }
      }
      if (phase == 2) world.events.push_back(leaves(leaver));
      if (phase == 3) world.events.push_back(joins(leaver, 1));
      std::string path;
      for (auto next = actions(world); !next.empty(); next = actions(world)) {
        path += act(world, next[random() % next.size()]) + "; ";
        for (Id from = H; from < PLAYERS; ++from) {
          for (Id to = H; to < PLAYERS; ++to) {
            for (const Shared<Sent>& sent : world.on_way(from, to)) ASSERT_TRUE(fits(sent->message));
          }
        }
      }
      ASSERT_EQ(unsound(world), "") << "phase " << phase << " after: " << path;
    }
    for (const Game& g : world.games) {
      EXPECT_FALSE(g.steps->queued()) << "player " << g.id;
      EXPECT_TRUE(kept_within(g)) << "player " << g.id;
    }
    world.forget_writes();
  }
  EXPECT_EQ(world.changes, std::uint32_t{ROUNDS * WRITES_A_ROUND});
  EXPECT_EQ(world.game(A).entries + world.game(B).entries + world.game(C).entries, std::uint32_t{3 + ROUNDS});

  // Then: A runs floor 2, B watches it, and C leaves the room.
  world.events = {walk(A, 2)};
  settle_in_order(world);
  world.events = {walk(B, 2), leaves(C)};
  settle_in_order(world);
  ASSERT_EQ(unsound(world), "");
  ASSERT_EQ(world.game(A).steps->part(), CoopFloorPart::Running);
  world.forget_writes();
  world.events = {changes(B), walk(A, 3)};
  Explorer explorer;
  EXPECT_EQ(explorer.explore(world), "");
  EXPECT_GT(explorer.worlds(), 50u);
}

// The host's order to show the floor never reaches its runner (as when the runner had already
// left): the newcomer waits, asks the host again after a while, and is then shown the floor.
TEST(CoopFloorSteps, APlayerWhoseShowingWentAstrayAsksAgainAndIsShownTheFloor) {
  World world = start({{H, 1}, {A, 2}});
  world.events = {walk(A, 1)};
  act(world, actions(world).front());  // A walks to floor 1
  pass(world, world.game(A));
  while (!world.on_way(A, H).empty()) act(world, {Action::Deliver, 0, {A, H}});
  ASSERT_EQ(world.game(H).steps->part(), CoopFloorPart::Running);
  world.lose(H, A);  // the host's orders and its snapshot go astray
  settle_in_order(world);
  Game& a = world.game(A);
  ASSERT_EQ(a.steps->part(), CoopFloorPart::Waiting);

  pass(world, a, COOP_FLOOR_ASK_AGAIN_MS - 1);
  EXPECT_TRUE(world.on_way(A, H).empty()) << "asked again too soon";
  pass(world, a, COOP_FLOOR_ASK_AGAIN_MS);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(a.steps->part(), CoopFloorPart::Watching);
  EXPECT_EQ(a.steps->watched(), H);
}

// A runner that waits for a live hand-on that never comes runs the floor from its record when it
// asks again, and shows it to the others on it.
TEST(CoopFloorSteps, AnOwnerWaitingForAFloorThatNeverCameRunsItFromItsRecord) {
  World world = start({{H, 2}, {A, 1}, {B, 1}});
  world.events = {walk(A, 3)};
  act(world, actions(world).front());  // A hands floor 1 on to B and walks to floor 3
  world.lose(A, B);                     // the snapshot is lost
  world.handed[1] = {};
  settle_in_order(world);
  Game& b = world.game(B);
  ASSERT_EQ(b.steps->part(), CoopFloorPart::Waiting);
  pass(world, b, COOP_FLOOR_ASK_AGAIN_MS);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(b.steps->part(), CoopFloorPart::Running);
}
}  // namespace

namespace {
// A host held between world updates (a warp's shimmer, a menu) answers a player arriving on a floor
// nobody runs, who runs it at once; but the order to show its own floor to a player arriving there
// waits, unanswered, for the host's next pass between updates, when the player is shown the floor.
// A guest in a warp's fades that is ordered to run the floor it arrived on from the record loads
// nothing there and then: the order waits for its next pass between updates.
TEST(CoopFloorSteps, AHeldGuestRunsItsFloorFromTheRecordOnlyBetweenUpdates) {
  World world = start({{H, 1}, {A, 1}});
  Game& host = world.game(H);
  Game& guest = world.game(A);
  world.events = {walk(A, 2)};
  act(world, actions(world).front());
  pass_held(world, guest);
  while (!world.on_way(A, H).empty()) act(world, {Action::Deliver, 0, {A, H}});
  pass(world, host);
  ASSERT_FALSE(world.on_way(H, A).empty());
  while (!world.on_way(H, A).empty()) guest.steps.change().receive(H, world.take(H, A)->message);
  pass_held(world, guest);
  EXPECT_EQ(guest.steps->part(), CoopFloorPart::Waiting);
  EXPECT_TRUE(guest.steps->queued());
  pass(world, guest);
  EXPECT_EQ(guest.steps->part(), CoopFloorPart::Running);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
}

TEST(CoopFloorSteps, AHeldHostAnswersArrivalsButShowsItsFloorOnlyBetweenUpdates) {
  World world = start({{H, 1}, {A, 1}});
  Game& host = world.game(H);
  Game& guest = world.game(A);
  const auto hold_host = [&] {
    while (!world.on_way(A, H).empty()) host.steps.change().receive(A, world.take(A, H)->message);
    pass_held(world, host);
  };
  const auto to_guest = [&] {
    while (!world.on_way(H, A).empty()) act(world, {Action::Deliver, 0, {H, A}});
    pass(world, guest);
  };
  const auto snapshots_to_guest = [&] {
    return std::count_if(world.on_way(H, A).begin(), world.on_way(H, A).end(), [](const Shared<Sent>& sent) {
      return std::holds_alternative<CoopFloorSnapshot>(sent->message);
    });
  };

  world.events = {walk(A, 2)};
  act(world, actions(world).front());
  pass(world, guest);
  hold_host();
  to_guest();
  EXPECT_EQ(guest.steps->part(), CoopFloorPart::Running);
  EXPECT_EQ(guest.steps->floor(), 2);

  world.events = {walk(A, 1)};
  act(world, actions(world).front());
  pass(world, guest);
  hold_host();
  EXPECT_TRUE(host.steps->queued());
  EXPECT_EQ(snapshots_to_guest(), 0);
  to_guest();
  EXPECT_EQ(guest.steps->part(), CoopFloorPart::Waiting);

  pass(world, host);
  EXPECT_EQ(snapshots_to_guest(), 1);
  settle_in_order(world);
  EXPECT_EQ(unsound(world), "");
  EXPECT_EQ(guest.steps->part(), CoopFloorPart::Watching);
}
}  // namespace
