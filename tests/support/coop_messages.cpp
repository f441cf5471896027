// tests/support/coop_messages.cpp: one valid co-op message of every type, with every field set away
// from its default, for round trips and as seeds of mutated packets.
#include "tests/support/coop_messages.h"

namespace qvtest {
using namespace qv::ext;

// Serves both as an entry of its own and as the state carried inside CoopWipe in
// coop_sample_messages(), so a change here alters two sample messages.
CoopWelcome coop_sample_welcome() {
  CoopWelcome w;
  w.character = {1, 2, 3, 4};
  w.worn = {12, 13, 255, 31, 32, 38, 48};
  w.pack[0] = 99;
  w.pack[43] = 2;
  w.pack[79] = 1;
  // Above 2,147,483,647, so a round trip that passes gold through a signed 32-bit value would not
  // give the same number back.
  w.gold = 4'000'000'000u;
  w.highest_floor = 5;
  w.world = {9, 8, 7};
  w.start = {3, 99, 12};
  return w;
}

std::vector<CoopMessage> coop_sample_messages() {
  const CoopProfile knight{"KNIGHT7", 3, 1, 0};
  // Twelve characters against the seven of the other profile, so the roster below carries two
  // names of different lengths.
  const CoopProfile longest{"ABCDEFGHIJ12", 7, 1, 1};
  CoopPack pack;
  pack.pack[5] = 40;
  pack.gold = 123456;
  pack.highest_floor = 4;
  pack.players = {{0x1122334455667788ull, {0, 255, 19, 255, 255, 35, 51}, 7, 9},
                  {2, COOP_NOTHING_WORN, 0, 1}};
  CoopFloorOrders orders;
  // One order of each of four different types, so this single message exercises four encodings
  // inside one list.
  orders.orders = {CoopFloorOwnership{1, 10, 0, 1, 7}, CoopRunFromRecord{2, 11, 0xFFFFFFFFu},
                   CoopTakeFloor{3, 12, 13, 3}, CoopShowFloor{5, 14, 15, 4}};
  // The second pair has every bit set in both numbers, which shows up any narrowing of either one.
  orders.heard = {{10, 1}, {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu}};
  orders.writes = {{2, true, {{0, {1, 7}, {1, 2}}, {384, {3, 8}, {2, 2, 2, 2}}}}};
  // Position is what ties an entry to its type: CoopFloorAt, for example, is entry 10. Adding or
  // removing a line in the middle shifts each entry after it, so a new message goes at the index
  // of its type.
  return {
      CoopHello{0xFEDCBA9876543210ull, knight},
      coop_sample_welcome(),
      CoopCharacterUpdate{77, {5, 6, 7}, 2},
      CoopAcknowledged{0xFFFFFFFFu},
      CoopPackRequest{3, {COOP_GOLD_SLOT, -250}, CoopCause::Sold},
      CoopWearRequest{4, {1, 14, 20, 27, 33, 36, 49}},
      pack,
      CoopFeedLine{99, CoopCause::Used, {79, -1}},
      CoopSaveRequest{{5, 0, 99}},
      CoopRoster{{{1, 2, knight}, {3, 4, longest}}},
      CoopFloorAt{2, 0xABCDEFull, 7},
      orders,
      CoopFloorRecord{4, {0, 1, 2, 3, 4}, 12, {{7, {2, 0x0102030405060708ull}}, {511, {4, 9}}}, {{7, {4, 8}, {1, 2}}}},
      CoopFloorSnapshot{3, CoopSnapshotKind::Shown, {1, 1}, {2, 2, 2}, 9, 0x01020304, {{3, {1, 1}}}, {{3, {1, 1}, {}}}},
      CoopFloorTaken{5, 6},
      CoopFloorWrites{1, true, {{3, {0x0102030405060708ull, 3}, {0xF0, 0x0F}}, {260, {7, 7}, CoopBytes(64, 1)}}},
      CoopActorHit{2, 127, 33, {1, 2, 3, 4, 5, 6, 65535}, true},
      CoopActorAim{3, 5, 200},
      CoopKill{4, 32767},
      CoopSwing{5, 0, 1, {100, 200, 300, 400, 500}},
      CoopPlayerHit{1, {0, 15, 0, 0, 0, 0, 4096, 10}},
      CoopWipe{6, coop_sample_welcome()},
      CoopWiped{6},
      CoopRules{20, 60},
      CoopTurnedAway{COOP_AWAY_SENT_AWAY},
  };
}
}  // namespace qvtest
