// tests/ext/coop/floors/floor_downs_test.cpp: whose eyes a down player watches, a party that is down, the
// cell beside a friend, the nearest cell not taken, the fight timer and spans counted in world updates.
#include "port/ext/coop/floors/floor_downs.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {
using namespace qv::ext;

// Checks the small decisions made around a player who is down, as pure functions over plain
// values, without a running floor. Members are given as id, floor, x, z and whether they are down,
// and floor 0 stands for a player without a pose. Candidate cells are judged through callbacks, so
// a test can shape the map by a condition. The fight timer is the one piece that keeps state
// between calls.
TEST(CoopFloorDowns, SpansInWorldUpdates) {
  // 15 updates a second: 4 vertical blanks, 66 ms an update.
  EXPECT_EQ(coop_updates_for(4000, 4), 61u);
  // 3000 / 66 is 45.45, so 46 shows that a part of an update counts as a whole one.
  EXPECT_EQ(coop_updates_for(3000, 4), 46u);
  EXPECT_EQ(coop_updates_for(10000, 4), 152u);
  EXPECT_EQ(coop_updates_for(10, 0), 10u) << "at least a millisecond an update";
}

TEST(CoopFloorDowns, EyesChooseAndSwitchAmongPlayersStandingUp) {
  const std::vector<CoopPartyMember> members = {
      {1, 2, 50, 50, false}, {2, 3, 10, 10, false}, {3, 3, 12, 12, true}, {4, 3, 40, 40, false}};
  EXPECT_EQ(coop_eyes_choose(members, 4, 3, 11, 11), 4u) << "the current one is kept";
  // Of the two standing on floor 3, player 2 at 10, 10 is nearer to 11, 11 than player 4 at 40,
  // 40.
  EXPECT_EQ(coop_eyes_choose(members, 3, 3, 11, 11), 2u) << "a down one is not; the nearest on the floor";
  EXPECT_EQ(coop_eyes_choose(members, 0, 5, 0, 0), 1u) << "none on the floor: the first standing";
  // Player 7 stands but has floor 0, and player 8 is down, so nobody can be watched and the answer
  // is 0.
  EXPECT_EQ(coop_eyes_choose({{7, 0, 0, 0, false}, {8, 1, 0, 0, true}}, 0, 1, 0, 0), 0u);

  const std::vector<CoopPartyMember> two = {{5, 1, 0, 0, false}, {6, 2, 0, 0, false}};
  EXPECT_EQ(coop_eyes_next(two, 5), 6u);
  EXPECT_EQ(coop_eyes_next(two, 6), 5u);
  // An id that is not in the list starts again from the first player.
  EXPECT_EQ(coop_eyes_next(two, 9), 5u);
  EXPECT_EQ(coop_eyes_next(members, 2), 4u) << "the down one is passed over";
  EXPECT_EQ(coop_eyes_next({{5, 1, 0, 0, false}}, 5), 5u) << "round to itself";
  EXPECT_EQ(coop_eyes_next({}, 5), 0u);
}

TEST(CoopFloorDowns, PartyDownAndTheCellBeside) {
  EXPECT_TRUE(coop_party_down(true, {}));
  EXPECT_FALSE(coop_party_down(false, {}));
  // A player on floor 0 is not known to be down, so the party is not given up for them.
  EXPECT_FALSE(coop_party_down(true, {{1, 0, 0, 0, false}})) << "a player without a pose";
  EXPECT_TRUE(coop_party_down(true, {{1, 2, 0, 0, true}, {2, 3, 0, 0, true}}));

  EXPECT_EQ(coop_cell_beside({5, 5}, [](CoopCell) { return true; }), (CoopCell{5, 6}));
  // The single open cell is a diagonal one, so the search has to look past the four straight
  // neighbours.
  EXPECT_EQ(coop_cell_beside({5, 5}, [](CoopCell c) { return c.x == 4 && c.z == 6; }), (CoopCell{4, 6}));
  EXPECT_EQ(coop_cell_beside({5, 5}, [](CoopCell) { return false; }), (CoopCell{5, 5}))
      << "every cell round blocked: its own";
}

TEST(CoopFloorDowns, TheNearestCellNotTaken) {
  const auto open = [](CoopCell) { return true; };
  const auto corridor = [](CoopCell c) { return c.z == 5; };  // one cell wide, along x
  struct Case {
    const char* what;
    std::function<bool(CoopCell)> open;
    std::vector<CoopCell> taken;
    int reach;
    CoopCell expected;
  };
  // The order of equal cells matters: with 5, 6 and 6, 5 taken the answer is 5, 4, so the search
  // goes up in z, then up in x, then down in z. In the corridor, 7, 5 and 3, 5 are equally far and
  // the higher x wins. When nothing fits within reach, the starting cell comes back.
  const Case cases[] = {
      {"none taken: as the cell beside", open, {}, 3, {5, 6}},
      {"the first two taken", open, {{5, 6}, {6, 5}}, 3, {5, 4}},
      {"a taken corridor: further along it", corridor, {{4, 5}, {6, 5}}, 3, {7, 5}},
      {"no further than its reach", corridor, {{4, 5}, {6, 5}}, 1, {5, 5}},
      {"nothing open", [](CoopCell) { return false; }, {}, 3, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto taken = [&](CoopCell cell) {
      return std::find(c.taken.begin(), c.taken.end(), cell) != c.taken.end();
    };
    EXPECT_EQ(coop_cell_near({5, 5}, c.open, taken, c.reach), c.expected);
  }
}

TEST(CoopFloorDowns, FightTimer) {
  CoopFight fight = CoopFight::with_limit(3);
  EXPECT_FALSE(fight.fighting());
  fight.hit();
  EXPECT_TRUE(fight.fighting());
  // Three updates without a creature fighting use up the limit of 3 exactly.
  for (int i = 0; i < 3; ++i) fight.update(false);
  EXPECT_FALSE(fight.fighting());
  // Being fought starts the timer again without a new hit.
  fight.update(true);
  EXPECT_TRUE(fight.fighting()) << "a creature fights it now";
}
}  // namespace
