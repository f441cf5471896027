// tests/ext/coop/floors/floor_hits_test.cpp: received hits taken only on the own floor, kills and swings
// only from the floor's runner, and hits on the player only with values its damage sum can take.
#include "port/ext/coop/floors/floor_hits.h"

#include <gtest/gtest.h>

namespace {
using namespace qv::ext;
// Checks which messages from other players a game acts on, given its place: two floor numbers that
// must agree, its own id, the id of the floor's runner and whether the player is down. Kills and
// swings must come from the runner, hits on creatures are for the runner to take, and hits on the
// player are weighed against that player's own guard. Id 0 means that no player is known.
constexpr std::uint64_t SELF = 10, RUNNER = 20, OTHER = 30;

// The usual receiver: on floor 2, standing, with somebody else running the floor.
CoopHitPlace watching() { return {2, 2, SELF, RUNNER, false}; }

TEST(CoopFloorHits, KillsAndSwingsOnlyFromTheFloorsRunner) {
  const CoopKill kill{2, 40};
  const CoopSwing swing{2, 5, 3, {900, 300, 1024, 256, 4}};
  struct Case {
    const char* name;
    CoopHitPlace place;
    std::uint64_t sender;
    bool kill, swing;
  };
  const CoopHitPlace nobody_runs{2, 2, SELF, 0, false};
  const CoopHitPlace down{2, 2, SELF, RUNNER, true};
  const CoopHitPlace elsewhere{3, 3, SELF, RUNNER, false};
  const CoopHitPlace moving{2, 3, SELF, RUNNER, false};
  // In the case without a runner the sender is 0 too, so comparing the ids alone would let it
  // through. While down, a kill is refused but a swing is still taken.
  for (const Case& c : std::vector<Case>{{"the runner", watching(), RUNNER, true, true},
                                         {"another player", watching(), OTHER, false, false},
                                         {"no runner known", nobody_runs, 0, false, false},
                                         {"while down", down, RUNNER, false, true},
                                         {"another floor", elsewhere, RUNNER, false, false},
                                         {"the game changed floor", moving, RUNNER, false, false}}) {
    EXPECT_EQ(coop_kill_taken(kill, c.sender, c.place), c.kill) << c.name;
    EXPECT_EQ(coop_swing_taken(swing, c.sender, c.place), c.swing) << c.name;
  }
  CoopSwing odd_status = swing;
  // Entry 4 of a swing is its status; the 4 used above is accepted and 16 is not.
  odd_status.swing[4] = 16;
  EXPECT_FALSE(coop_swing_taken(odd_status, RUNNER, watching()));
}

TEST(CoopFloorHits, HitsOnCreaturesOnlyWhereThisGameRuns) {
  EXPECT_FALSE(coop_actor_hit_taken(2, watching()));
  EXPECT_TRUE(coop_actor_hit_taken(2, {2, 2, SELF, SELF, false}));
  EXPECT_FALSE(coop_actor_hit_taken(3, {2, 2, SELF, SELF, false}));
  // Own id and runner are equal here, but both are 0, which must not count as running the floor.
  EXPECT_FALSE(coop_actor_hit_taken(2, {2, 2, 0, 0, false}));
}

TEST(CoopFloorHits, PlayerHitsOnlyWithValuesTheDamageSumTakes) {
  // Each hit is tried against no guard and a high one, because whether the sum fits depends on the
  // receiver: the scaled case is refused for the first and taken for the second.
  const CoopPlayerGuard weak{0, {0, 0, 0, 0, 0}};
  const CoopPlayerGuard strong{120, {40, 40, 40, 40, 40}};
  using Hit = std::array<std::uint16_t, 8>;
  // Entry 3 is the status, entry 6 the scale, full at 4096, and entry 7 a multiplier that must fit
  // a byte; the cases below go one past the last two limits.
  const Hit swing = {60, 30, 10, 4, 0, 0, 4096, 10};  // as a creature's swing passes it
  struct Case {
    const char* name;
    Hit hit;
    bool weak, strong;
  };
  for (const Case& c : std::vector<Case>{
           {"a creature's swing", swing, true, true},
           {"a blast of fire", {0, 0, 0, 0, 80, 200, 2048, 255}, true, true},
           {"an attack whose square overflows", {4635, 0, 0, 0, 0, 0, 4096, 10}, false, false},
           {"a sum that overflows once scaled", {1000, 1000, 1000, 0, 1000, 1000, 4096, 1}, false,
            true},
           {"an unknown status", {0, 0, 0, 16, 0, 0, 4096, 10}, false, false},
           {"a scale past full", {1, 0, 0, 0, 0, 0, 4097, 10}, false, false},
           {"a multiplier past a byte", {1, 0, 0, 0, 0, 0, 4096, 256}, false, false},
           {"nothing at all", {}, true, true},
       }) {
    EXPECT_EQ(coop_player_hit_fits(c.hit, weak), c.weak) << c.name;
    EXPECT_EQ(coop_player_hit_fits(c.hit, strong), c.strong) << c.name;
  }
  EXPECT_TRUE(coop_player_hit_taken({2, swing}, watching(), weak));
  // The values are the ones just accepted, so floor 3 is the reason for the refusal.
  EXPECT_FALSE(coop_player_hit_taken({3, swing}, watching(), weak));
}
}  // namespace
