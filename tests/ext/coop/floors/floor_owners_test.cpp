// tests/ext/coop/floors/floor_owners_test.cpp: the host's floor owners table: who runs a floor by
// seniority, take-overs, live hand-ons, showings, and players leaving the room.
#include "port/ext/coop/floors/floor_owners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace qv::ext;
// The smaller id is the more senior player throughout: H is the host each table is built with, and
// wherever A, B and C share a table they first arrive in that order. In the orders 0 stands for
// nobody, and STRANGER never arrives on a floor.
constexpr std::uint64_t H = 1, A = 2, B = 3, C = 4, STRANGER = 99;

// Writes the orders on one line in the sequence given, so a scenario checks their sequence as well
// as their content. own1:2,3 reads floor 1, runner 2, heir 3; take2:2>1 reads floor 2, from runner
// 2 to taker 1; show1:2>3 reads floor 1, shown by 2 to 3. Terms are not printed, so a change in
// them has to be caught by the tests further down.
std::string text(const CoopFloorOwners::Orders& orders) {
  std::string out;
  for (const CoopFloorOrder& order : orders) {
    // The space is added before the kind of the order is known, so a kind without a branch below
    // would leave only a stray space; a new kind of order needs its own branch.
    if (!out.empty()) out += " ";
    if (const auto* o = std::get_if<CoopFloorOwnership>(&order))
      out += "own" + std::to_string(o->floor) + ":" + std::to_string(o->runner) + "," +
             std::to_string(o->heir);
    else if (const auto* r = std::get_if<CoopRunFromRecord>(&order))
      out += "record" + std::to_string(r->floor) + ":" + std::to_string(r->runner);
    else if (const auto* t = std::get_if<CoopTakeFloor>(&order))
      out += "take" + std::to_string(t->floor) + ":" + std::to_string(t->runner) + ">" +
             std::to_string(t->taker);
    else if (const auto* s = std::get_if<CoopShowFloor>(&order))
      out += "show" + std::to_string(s->floor) + ":" + std::to_string(s->runner) + ">" +
             std::to_string(s->shown_to);
  }
  return out;
}

// One step: an arrival (floor 1 to 5, or any other number to test; the floor the player is on asks
// again), a departure (floor -1) or a take-over report (floor -2 - floor).
struct Step {
  std::uint64_t id;
  // A report on floor 2 is written -4: -2 - (-4) gives back 2, and -3 - (-4) = 1 is the index of
  // that floor's row, since the rows start at floor 1.
  std::int32_t floor;
  // Read for arrivals only: the player to whom the floor being left was handed live, or 0. When H
  // goes from floor 1 to floor 2 with A behind it, 2 here gives no record order for floor 1, while
  // 0 makes A run it from the record (record1:2).
  std::uint64_t handed_to;
  // The exact text expected; an empty string means the step must give no orders at all. Record and
  // take orders come first, then the showings, then the ownerships by rising floor.
  std::string orders;
};
struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

TEST(CoopFloorOwners, ScenarioTable) {
  // A floor in the middle of a take-over is not taken a second time. With A taking floor 2 from B,
  // the arriving H is only shown it (show2:2>1) and becomes heir; A's report, written -4, then
  // starts the next take-over (take2:2>1), and B is shown the floor by H.
  const std::vector<Scenario> scenarios = {
      {"the first arrival runs the floor from its record",
       {{H, 1, 0, "record1:1 own1:1,0"}}},
      {"said again, the table answers as it stands: the owner runs from its record, others are shown",
       {{H, 1, 0, "record1:1 own1:1,0"},
        {A, 1, 0, "show1:1>2 own1:1,2"},
        {A, 1, 0, "show1:1>2"},
        {H, 1, 0, "record1:1 show1:1>2"}}},
      {"said again during a take-over, the taker is given the floor again in the term it was named in",
       {{A, 2, 0, "record2:2 own2:2,0"},
        {H, 2, 0, "take2:2>1 own2:1,2"},
        {H, 2, 0, "take2:2>1"},
        {H, -4, 0, ""}}},
      {"a player arriving as the runner leaves is shown the floor by the new runner",
       {{H, 1, 0, "record1:1 own1:1,0"},
        {A, 1, 0, "show1:1>2 own1:1,2"},
        {B, 2, 0, "record2:3 own2:3,0"},
        {B, 1, 0, "show1:1>3 own2:0,0"},
        {H, 3, 2, "record3:1 show1:2>3 own1:2,3 own3:1,0"}}},
      {"the runner leaving the room: its heir runs from its record and shows everyone the floor",
       {{A, 1, 0, "record1:2 own1:2,0"},
        {B, 1, 0, "show1:2>3 own1:2,3"},
        {C, 1, 0, "show1:2>4"},
        {A, -1, 0, "record1:3 show1:3>4 own1:3,4"}}},
      {"a less senior arrival is shown the floor and becomes heir",
       {{H, 1, 0, "record1:1 own1:1,0"}, {A, 1, 0, "show1:1>2 own1:1,2"}}},
      {"a more senior arrival takes the floor over; its report ends the take-over",
       {{A, 2, 0, "record2:2 own2:2,0"},
        {B, 3, 0, "record3:3 own3:3,0"},
        {H, 2, 0, "take2:2>1 own2:1,2"},
        {H, -4, 0, ""},
        {A, 3, 0, "take3:3>2 own2:1,0 own3:2,3"}}},
      {"the runner hands its floor on live: no order to run from the record",
       {{H, 1, 0, "record1:1 own1:1,0"},
        {A, 1, 0, "show1:1>2 own1:1,2"},
        {H, 2, 2, "record2:1 own1:2,0 own2:1,0"}}},
      {"a runner that leaves without handing on: the heir runs from its record",
       {{H, 1, 0, "record1:1 own1:1,0"},
        {A, 1, 0, "show1:1>2 own1:1,2"},
        {H, 2, 0, "record1:2 record2:1 own1:2,0 own2:1,0"}}},
      {"the player a floor was being taken from leaves first",
       {{A, 2, 0, "record2:2 own2:2,0"},
        {H, 2, 0, "take2:2>1 own2:1,2"},
        {A, -1, 0, "record2:1 own2:1,0"}}},
      {"the taker leaves before the snapshot came: the old owner runs from its record",
       {{A, 2, 0, "record2:2 own2:2,0"},
        {H, 2, 0, "take2:2>1 own2:1,2"},
        {H, 3, 0, "record2:2 record3:1 own2:2,0 own3:1,0"}}},
      {"the last player leaving a floor leaves it without owner; the next runs from the record",
       {{A, 3, 0, "record3:2 own3:2,0"},
        {A, 4, 0, "record4:2 own3:0,0 own4:2,0"},
        {B, 3, 0, "record3:3 own3:3,0"}}},
      {"the host never leaves; strangers, floor 0 and floor 6 give no orders",
       {{H, 1, 0, "record1:1 own1:1,0"},
        {H, -1, 0, ""},
        {STRANGER, -1, 0, ""},
        {A, 0, 0, ""},
        {A, 6, 0, ""},
        {0, 1, 0, ""}}},
      {"a more senior arrival during a take-over is shown the floor, and takes it over once the take-over ends",
       {{A, 3, 0, "record3:2 own3:2,0"},
        {B, 2, 0, "record2:3 own2:3,0"},
        {A, 2, 0, "take2:3>2 own2:2,3 own3:0,0"},
        {H, 2, 0, "show2:2>1 own2:2,1"},
        {A, -4, 0, "take2:2>1 show2:1>3 own2:1,2"}}},
      {"a more senior arrival before a live hand-on was reported does the same",
       {{A, 1, 0, "record1:2 own1:2,0"},
        {B, 1, 0, "show1:2>3 own1:2,3"},
        {A, 2, 3, "record2:2 own1:3,0 own2:2,0"},
        {H, 1, 0, "show1:3>1 own1:3,1"},
        {B, -3, 0, "take1:3>1 own1:1,3"}}},
      {"a reported live hand-on is taken over as usual",
       {{A, 1, 0, "record1:2 own1:2,0"},
        {B, 1, 0, "show1:2>3 own1:2,3"},
        {A, 2, 3, "record2:2 own1:3,0 own2:2,0"},
        {B, -3, 0, ""},
        {H, 1, 0, "take1:3>1 own1:1,3"}}},
      {"an owner that leaves before it took the floor: its successor shows it to everyone",
       {{A, 3, 0, "record3:2 own3:2,0"},
        {H, 3, 0, "take3:2>1 own3:1,2"},
        {B, 3, 0, "show3:1>3"},
        {H, 4, 0, "record3:2 record4:1 show3:2>3 own3:2,3 own4:1,0"}}},
      {"a floor handed on live goes to its receiver, though a more senior player is on it",
       {{H, 1, 0, "record1:1 own1:1,0"},
        {A, 2, 0, "record2:2 own2:2,0"},
        {B, 1, 0, "show1:1>3 own1:1,3"},
        {A, 1, 0, "show1:1>2 own1:1,2 own2:0,0"},
        {H, 3, 3, "record3:1 show1:3>2 own1:3,2 own3:1,0"}}},
      {"the player that handed a floor on leaves the room before its receiver took it",
       {{A, 2, 0, "record2:2 own2:2,0"},
        {B, 2, 0, "show2:2>3 own2:2,3"},
        {A, 3, 3, "record3:2 own2:3,0 own3:2,0"},
        {A, -1, 0, "record2:3 own3:0,0"},
        {B, -4, 0, ""}}},
      {"a guest leaving the room hands the heir's place on",
       {{H, 5, 0, "record5:1 own5:1,0"},
        {A, 5, 0, "show5:1>2 own5:1,2"},
        {B, 5, 0, "show5:1>3"},
        {A, -1, 0, "own5:1,3"}}},
  };
  for (const Scenario& scenario : scenarios) {
    // Each scenario gets a fresh table that already knows the host, so no floor or player carries
    // over from the scenario before.
    CoopFloorOwners owners(H);
    int n = 0;
    for (const Step& step : scenario.steps) {
      std::string got;
      // The report passes on the term found in the floor's row at that moment, so no scenario
      // sends an outdated one; the next test does that.
      if (step.floor == -1)
        got = text(owners.gone(step.id));
      else if (step.floor <= -2)
        got = text(
            owners.taken(step.id, -2 - step.floor, owners.rows()[static_cast<std::size_t>(-3 - step.floor)].named));
      else
        got = text(owners.arrived(step.id, step.floor, {step.handed_to}));
      EXPECT_EQ(got, step.orders) << scenario.name << ", step " << n;
      ++n;
    }
    // Holds even for the scenario in which a departure is reported for H: the host stays in the
    // list, and stays first.
    EXPECT_EQ(owners.players().front().id, H) << scenario.name;
  }
}

TEST(CoopFloorOwners, TakeOverStateAndQueries) {
  CoopFloorOwners owners(H);
  owners.arrived(A, 2, {0});
  owners.arrived(H, 2, {0});
  EXPECT_EQ(owners.rows()[1].taking_from, A);
  // Taken after H was named owner, so it is the term H's own report has to carry.
  const std::uint32_t named = owners.rows()[1].named;
  // Neither this report nor the next may end the take-over: A is no longer the owner, and the
  // second carries a term one too low. taking_from must still be A after both.
  owners.taken(A, 2, named);  // not the owner
  owners.taken(H, 2, named - 1);  // a report of an earlier term
  EXPECT_EQ(owners.rows()[1].taking_from, A);
  owners.taken(H, 2, named);
  EXPECT_EQ(owners.rows()[1].taking_from, 0u);
  EXPECT_EQ(owners.owner(2), H);
  EXPECT_EQ(owners.heir(2), A);
  // Nobody has been to floor 3, and 0 is no floor; both must answer without an owner.
  EXPECT_FALSE(owners.owner(3));
  EXPECT_FALSE(owners.owner(0));
  EXPECT_TRUE(owners.records_kept_from(H, 2));
  EXPECT_FALSE(owners.records_kept_from(A, 2));
  // Floor 3 has no owner, and the id 0 must not pass for one.
  EXPECT_FALSE(owners.records_kept_from(0, 3));
  EXPECT_TRUE(owners.senior_to(H, A));
  EXPECT_FALSE(owners.senior_to(A, H));
  // A player the table does not know ranks below the ones it does, whichever way round the
  // question is put.
  EXPECT_TRUE(owners.senior_to(A, STRANGER));
  EXPECT_FALSE(owners.senior_to(STRANGER, A));
  // H is on floor 2 too and outranks A, so the answer shows that the second argument is the player
  // left out of the search.
  EXPECT_EQ(owners.most_senior_on(2, H), A);
}
// A more senior player arriving in a warp's fades, where it could not put a floor in, is shown the
// floor and takes nothing over: the runner goes on running it and shows it to whoever arrives
// meanwhile. Out of its fades, it takes the floor over; a less senior player never takes it over
// from a held runner.
TEST(CoopFloorOwners, ATakeOverWaitsForItsTakerToLeaveItsFades) {
  CoopFloorOwners owners(H);
  EXPECT_EQ(text(owners.arrived(A, 2, {0}, 1)), "record2:2 own2:2,0");
  // The last argument says that H is still in its fades: A goes on running the floor, and H only
  // becomes its heir.
  EXPECT_EQ(text(owners.arrived(H, 2, {0}, 1, 0, true)), "show2:2>1 own2:2,1");
  EXPECT_EQ(text(owners.arrived(B, 2, {0}, 1)), "show2:2>3");
  EXPECT_EQ(owners.owner(2), A);
  // The same arrival out of the fades now takes the floor over. B, shown the floor by A until
  // here, gets a new showing from H.
  EXPECT_EQ(text(owners.arrived(H, 2, {0}, 1, 0, false)), "take2:2>1 show2:1>3 own2:1,2");
  // Asking once more repeats the take and the showing but no ownership, since runner and heir have
  // not changed.
  EXPECT_EQ(text(owners.arrived(H, 2, {0}, 1, 0, false)), "take2:2>1 show2:1>3");

  EXPECT_EQ(text(owners.arrived(B, 4, {0}, 2, 0, true)), "record4:3 own4:3,0");
  EXPECT_EQ(text(owners.arrived(C, 4, {0}, 1)), "show4:3>4 own4:3,4");
  // B was never taking the floor from anyone, so its report changes nothing, and the more senior B
  // stays the runner although C arrived while it was held.
  EXPECT_EQ(text(owners.taken(B, 4, owners.rows()[3].named)), "");
  EXPECT_EQ(owners.owner(4), B);
}

// Every order that names a floor's runner to someone has a term of its own, higher than any given
// for the floor before; an ownership order carries the term its runner was named in.
TEST(CoopFloorOwners, EachOrderNamingTheRunnerRaisesTheFloorsTerm) {
  CoopFloorOwners owners(H);
  std::vector<std::uint32_t> terms;
  const auto note = [&](const CoopFloorOwners::Orders& orders) {
    for (const CoopFloorOrder& order : orders) std::visit([&](const auto& o) { terms.push_back(o.term); }, order);
  };
  note(owners.arrived(A, 1, {0}));     // record1:2 own1:2,0
  note(owners.arrived(B, 1, {0}));     // show1:2>3 own1:2,3
  note(owners.arrived(B, 1, {0}));     // show1:2>3, asked again
  note(owners.arrived(H, 1, {0}));     // take1:2>1 show1:1>3 own1:1,2
  // A hands floor 1 to H, which already owns it, so only the heir changes, from A to B, and the
  // ownership still carries 4, the term H was named in.
  note(owners.arrived(A, 2, {1}));     // record2:2 own1:1,3 own2:2,0
  EXPECT_EQ(terms, (std::vector<std::uint32_t>{1, 1, 2, 1, 3, 4, 5, 4, 1, 4, 1}));
  EXPECT_EQ(owners.rows()[0].named, 4u);
  // The term has moved on to 5 with the showing to B, while named stays at 4, from the take that
  // made H the runner.
  EXPECT_EQ(owners.rows()[0].term, 5u);
}
}  // namespace
