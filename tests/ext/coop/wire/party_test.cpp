// tests/ext/coop/wire/party_test.cpp: the shared party's joins, pack changes and wearing, a player's
// pack mirror with unconfirmed changes, and the pacing of asked-for party saves.
#include "port/ext/coop/wire/party.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
using namespace qv::ext;
constexpr std::uint32_t MAX_GOLD = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t ME = 1, OTHER = 2, AWAY = 3;

TEST(CoopParty, JoinGivesANewcomersShareOnceAndSaturates) {
  struct Case {
    std::uint8_t item0, item43;
    std::uint32_t gold;
    std::uint8_t want0, want43;
    std::uint32_t want_gold;
  };
  const Case cases[] = {
      {0, 5, 10, 1, 6, 160},
      {99, 98, MAX_GOLD - 149, 99, 99, MAX_GOLD},  // item 0 stays 99; gold within 150 of the top
  };
  for (const Case& c : cases) {
    CoopPackCounts pack{};
    pack[0] = c.item0;
    pack[43] = c.item43;
    CoopParty party({}, pack, c.gold);
    party.join(ME, "FIRST");
    party.join(ME, "RENAMED");  // the same id again: only the name changes
    EXPECT_EQ(party.pack()[0], c.want0);
    EXPECT_EQ(party.pack()[43], c.want43);
    EXPECT_EQ(party.gold(), c.want_gold);
    ASSERT_EQ(party.characters().size(), 1u);
    EXPECT_EQ(party.characters()[0].name, "RENAMED");
    EXPECT_EQ(party.in_room(), std::vector<std::uint64_t>{ME});
  }
}

TEST(CoopParty, ApplyKeepsWhatOthersWearAndTheLimits) {
  struct Case {
    std::int16_t slot;
    std::uint8_t count;  // of item 3 before
    std::uint32_t gold;
    std::int32_t amount;
    std::uint8_t want_count;
    std::uint32_t want_gold;
    std::int64_t want_result;
  };
  const Case cases[] = {
      {3, 3, 0, -5, 1, 0, -2},  // the other player wears one
      {3, 50, 0, 200, 99, 0, 49},
      {3, 3, 0, 2, 5, 0, 2},
      {COOP_GOLD_SLOT, 3, 300, -1000, 3, 0, -300},
      {COOP_GOLD_SLOT, 3, MAX_GOLD - 5, 100, 3, MAX_GOLD, 5},
      {80, 3, 7, 5, 3, 7, 0},  // no such item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " amount " << c.amount);
    CoopPackCounts pack{};
    pack[3] = c.count;
    // Both known already, so joining gives no newcomer's share.
    CoopParty party({{OTHER, "OTHER", {}, {3, 255, 255, 255, 255, 255, 255}, 1},
                     {ME, "ME", {}, COOP_NOTHING_WORN, 1}},
                    pack, c.gold);
    party.join(OTHER, "OTHER");
    party.join(ME, "ME");
    EXPECT_EQ(party.apply(ME, {c.slot, c.amount}), c.want_result);
    EXPECT_EQ(party.pack()[3], c.want_count);
    EXPECT_EQ(party.gold(), c.want_gold);
  }
}

TEST(CoopParty, WearingGivesOnlyWhatThePackHasFree) {
  CoopPackCounts pack{};
  pack[0] = 1;   // one sword: the newcomers' share brings it to 3
  pack[13] = 1;  // one helm
  CoopParty party({{AWAY, "AWAY", {}, {13, 255, 255, 255, 255, 255, 255}, 2}}, pack, 0);
  party.join(OTHER, "OTHER");
  party.join(ME, "ME");
  EXPECT_EQ(party.wear(OTHER, {255, 13, 255, 255, 255, 255, 255}),
            (CoopWorn{255, 13, 255, 255, 255, 255, 255}));
  // The helm is worn by the other player; a wrong-slot item and an unknown player get nothing.
  EXPECT_EQ(party.wear(ME, {0, 13, 13, 255, 255, 255, 255}),
            (CoopWorn{0, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(party.wear(AWAY, {0, 255, 255, 255, 255, 255, 255}),
            COOP_NOTHING_WORN);  // not in the room
  EXPECT_EQ(party.worn_by_others(ME, 13), 1);
  EXPECT_EQ(party.free_for(ME, 13), 0);
  EXPECT_EQ(party.free_for(ME, 0), 3);
  EXPECT_EQ(party.free_for(ME, 80), 0);
  // A returning player keeps only what is free: the helm is taken while they are away.
  party.leave(OTHER);
  EXPECT_EQ(party.worn_by_others(ME, 13), 0);
  EXPECT_EQ(party.wear(ME, {0, 13, 255, 255, 255, 255, 255}),
            (CoopWorn{0, 13, 255, 255, 255, 255, 255}));
  party.join(OTHER, "OTHER");
  EXPECT_EQ(party.find(OTHER)->worn, COOP_NOTHING_WORN);
  EXPECT_EQ(party.find(ME)->worn[1], 13);
}

TEST(CoopParty, StoreRaisesTheHighestFloorWithinOneToFive) {
  CoopParty party({}, {}, 0);
  party.join(ME, "ME");
  EXPECT_EQ(party.highest_floor(), 1);
  party.store(ME, {1, 2}, 9);
  EXPECT_EQ(party.highest_floor(), 5);
  party.store(ME, {3}, 2);  // never lowered
  EXPECT_EQ(party.find(ME)->highest_floor, 5);
  EXPECT_EQ(party.find(ME)->character, (std::vector<std::uint8_t>{3}));
  party.store(OTHER, {4}, 3);  // unknown: nothing happens
  EXPECT_EQ(party.find(OTHER), nullptr);
  party.add_to_pack(4, 120);
  EXPECT_EQ(party.pack()[4], 99);
}

TEST(CoopPackMirror, PendingChangesShowOnTopOfTheHostsPack) {
  CoopPackCounts pack{};
  pack[1] = 10;
  CoopPackMirror mirror(pack, 100);
  CoopPackCounts game = pack;
  game[1] = 12;
  game[2] = 1;
  const std::vector<CoopPackMirror::Sent> first = mirror.take_changes(game, 150);
  ASSERT_EQ(first.size(), 3u);  // sequences 1 to 3: item 1, item 2, gold
  EXPECT_EQ(first[0], (CoopPackMirror::Sent{1, 1, 2}));
  EXPECT_EQ(first[1], (CoopPackMirror::Sent{2, 2, 1}));
  EXPECT_EQ(first[2], (CoopPackMirror::Sent{3, 255, 50}));
  EXPECT_TRUE(mirror.take_changes(game, 150).empty());
  // The host took 1 and 2 and another player's change made item 1 count 20.
  CoopPackCounts host = pack;
  host[1] = 20;
  host[2] = 1;
  mirror.receive(host, 100, 2);
  ASSERT_EQ(mirror.pending().size(), 1u);
  EXPECT_EQ(mirror.pending()[0].sequence, 3u);
  EXPECT_EQ(mirror.pack()[1], 20);
  EXPECT_EQ(mirror.gold(), 150u);
  // A pending change shown on a smaller confirmed count stops at 0.
  CoopPackMirror spent(pack, 0);
  game = pack;
  game[1] = 0;
  spent.take_changes(game, 0);
  CoopPackCounts fewer{};
  fewer[1] = 4;
  spent.receive(fewer, 0, 0);
  EXPECT_EQ(spent.pack()[1], 0);
  // A gold difference beyond the signed 32-bit range is limited.
  CoopPackMirror rich(pack, 0);
  EXPECT_EQ(rich.take_changes(pack, MAX_GOLD).at(0).amount,
            std::numeric_limits<std::int32_t>::max());
}

TEST(CoopSaveAsks, ASaveIsDueAtMostOnceASecond) {
  CoopSaveAsks asks;
  EXPECT_FALSE(asks.due(0).has_value());
  asks.ask({2, 3, 4});
  EXPECT_EQ(asks.due(0), (CoopSavePoint{2, 3, 4}));  // no save yet
  asks.saved(5000);
  EXPECT_FALSE(asks.due(5000).has_value());  // the save dropped it
  asks.ask({3, 1, 1});
  EXPECT_FALSE(asks.due(5999).has_value());
  EXPECT_EQ(asks.due(6000), (CoopSavePoint{3, 1, 1}));
  asks.forget();
  EXPECT_FALSE(asks.due(std::numeric_limits<std::uint64_t>::max()).has_value());
}
}  // namespace
