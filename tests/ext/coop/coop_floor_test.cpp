// tests/ext/coop/coop_floor_test.cpp: the floor sharing of one game, driven by the messages a room would
// bring it: the host alone runs its floor from its record; a guest told to watch the host's floor
// takes the shown snapshot in and watches; the host keeps the records of floors its guests run;
// orders from anyone but the host, orders given before the host heard of the guest's present stay,
// snapshots nobody asked for or made before their order change nothing, and floor messages from
// peers outside the roster nothing until the roster names them, only so many of them kept; a
// take-over the host has given up is never completed, so a floor never keeps two runners.
#include "port/ext/coop/coop_floor.h"

#include <gtest/gtest.h>

#include "port/ext/coop/floors/floor_capture.h"
#include "port/ext/coop/floors/floor_records.h"
#include "port/ext/coop/wire/refusals.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
constexpr std::uint64_t HOST = 0x1111, GUEST = 0x2222, THIRD = 0x3333, HOST_PEER = 11, GUEST_PEER = 22,
                        THIRD_PEER = 33;

class CoopFloorSharing : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::empty_open_floor(2);
    coop_refused_forget();
  }
  void TearDown() override {
    coop_floors_stop();
    map_runtime_state.world_state = {};
    qvtest::leave_open_floor();
  }
  static std::vector<CoopRosterEntry> roster() {
    return {{HOST, HOST_PEER, {"HOST", 0, 0, 0}}, {GUEST, GUEST_PEER, {"GUEST", 1, 0, 0}}};
  }
  // Orders of a host that has heard of the guest's first stay (its first floor).
  static CoopFloorOrders orders(std::vector<CoopFloorOrder> list, std::uint32_t guest_stay = 1) {
    return {std::move(list), {{HOST, 1}, {GUEST, guest_stay}}};
  }
};

TEST_F(CoopFloorSharing, TheHostAloneRunsItsFloorFromItsRecord) {
  coop_floors_start(HOST, HOST);
  coop_floors_roster({roster()[0]});
  EXPECT_EQ(coop_floors_part(), "waiting");
  EXPECT_FALSE(coop_floors_run_here());
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_floor(), 2);
  EXPECT_EQ(coop_floors_part(), "running");
  EXPECT_EQ(coop_floors_runner(), HOST);
  EXPECT_TRUE(coop_floors_run_here());

  // A guest arriving later is only shown the floor: the host keeps running it.
  coop_floors_roster(roster());
  coop_floors_receive(GUEST_PEER, CoopFloorAt{2, 0, 1});
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "running");
  coop_floors_stop();
  EXPECT_EQ(coop_floors_part(), "");
  EXPECT_TRUE(coop_floors_run_here());
}

TEST_F(CoopFloorSharing, TheHostKeepsTheRecordsOfTheFloorsItsGuestsRun) {
  coop_floors_start(HOST, HOST);
  coop_floors_roster(roster());
  coop_floors_between_updates();
  const CoopBytes record = coop_floor_record(3);
  const std::uint64_t age = 2;
  // Before the guest runs floor 3 its record is not taken; once it does, the world changes once,
  // and a record older than the one kept is not taken after it.
  coop_floors_receive(GUEST_PEER, CoopFloorRecord{3, record, age, {}, {}});
  coop_floors_between_updates();
  EXPECT_FALSE(coop_floors_world_changed());
  coop_floors_receive(GUEST_PEER, CoopFloorAt{3, 0, 1});
  coop_floors_receive(GUEST_PEER, CoopFloorRecord{3, record, age, {}, {}});
  coop_floors_receive(GUEST_PEER, CoopFloorRecord{2, coop_floor_record(2), age, {}, {}});  // the host's floor
  coop_floors_between_updates();
  EXPECT_TRUE(coop_floors_world_changed());
  EXPECT_FALSE(coop_floors_world_changed());
  coop_floors_receive(GUEST_PEER, CoopFloorRecord{3, record, age - 1, {}, {}});
  coop_floors_between_updates();
  EXPECT_FALSE(coop_floors_world_changed());
  coop_floors_receive(GUEST_PEER, CoopFloorRecord{3, record, age + 1, {}, {}});
  coop_floors_between_updates();
  EXPECT_TRUE(coop_floors_world_changed());
}

TEST_F(CoopFloorSharing, AGuestShownTheHostsFloorTakesTheSnapshotInAndWatches) {
  QvActor& a = actor_state.actors[5];
  a.slot_state = QV_ACTOR_SLOT_DYNAMIC;
  a.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  a.definition_id = 2;
  a.cell_x = 4;
  a.cell_z = 6;
  a.tile_x = a.tile_z = 255;
  a.position = {9000, 0, 13000, 0};
  const CoopBytes record = coop_floor_record(2);
  const CoopBytes capture = coop_floor_capture();
  a.lifecycle = static_cast<QvActorLifecycle>(0);
  a.slot_state = QV_ACTOR_SLOT_FREE;

  coop_floors_start(GUEST, 0);
  coop_floors_roster(roster());
  coop_floors_between_updates();
  ASSERT_EQ(coop_floors_part(), "waiting");
  const CoopFloorSnapshot shown{2, CoopSnapshotKind::Shown, record, capture, 1, 7, {}, {}};
  const CoopFloorOrders show = orders({CoopShowFloor{2, HOST, GUEST, 7}});

  // Not asked for yet, orders from a guest are not obeyed, nor those given before the host heard
  // the guest was on its floor, and a showing made before its order is not taken: nothing is put
  // in.
  coop_floors_receive(HOST_PEER, shown);
  coop_floors_receive(GUEST_PEER, show);
  coop_floors_receive(99, show);
  coop_floors_receive(HOST_PEER, orders({CoopShowFloor{2, HOST, GUEST, 7}}, 0));
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "waiting");
  coop_floors_receive(HOST_PEER, orders({CoopShowFloor{2, HOST, GUEST, 8}}));
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "waiting");
  EXPECT_NE(actor_state.actors[5].lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);

  coop_floors_receive(HOST_PEER, show);
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "watching");
  EXPECT_EQ(coop_floors_runner(), HOST);
  EXPECT_FALSE(coop_floors_run_here());
  EXPECT_EQ(actor_state.actors[5].lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);
  EXPECT_EQ(actor_state.actors[5].position.vx, 9000);
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorState), 0u);
}

TEST_F(CoopFloorSharing, ASpoiltShownSnapshotIsCountedAndTheGuestStillWatches) {
  const CoopBytes record = coop_floor_record(2);
  CoopBytes capture = coop_floor_capture();
  capture[0] = static_cast<std::uint8_t>(~capture[0]);
  coop_floors_start(GUEST, 0);
  coop_floors_roster(roster());
  coop_floors_between_updates();
  coop_floors_receive(HOST_PEER, orders({CoopShowFloor{2, HOST, GUEST, 1}}));
  coop_floors_receive(HOST_PEER, CoopFloorSnapshot{2, CoopSnapshotKind::Shown, record, capture, 1, 1, {}, {}});
  coop_floors_between_updates();
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorState), 1u);
  EXPECT_EQ(coop_floors_part(), "watching");
}

TEST_F(CoopFloorSharing, AGuestOrderedToRunFromARecordRunsTheFloor) {
  coop_floors_start(GUEST, 0);
  coop_floors_roster(roster());
  coop_floors_between_updates();
  coop_floors_receive(HOST_PEER, CoopFloorRecord{2, coop_floor_record(2), 0, {}, {}});
  coop_floors_receive(HOST_PEER, orders({CoopRunFromRecord{2, GUEST}}, 0));  // before the host heard
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "waiting");
  coop_floors_receive(HOST_PEER, orders({CoopRunFromRecord{2, GUEST}}));
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "running");
  EXPECT_EQ(coop_floors_player_online(static_cast<std::uint32_t>(HOST_PEER)), HOST);
  EXPECT_EQ(coop_floors_player(GUEST_PEER), GUEST);
  EXPECT_EQ(coop_floors_player(33), 0u);
}

// A player that just joined may give the guest a floor before the host's roster that names it
// reaches the guest: what it sent is kept until then, and put in once it does.
TEST_F(CoopFloorSharing, AJoinersFloorMessagesWaitForTheRosterThatNamesIt) {
  coop_floors_start(GUEST, 0);
  coop_floors_roster(roster());
  coop_floors_between_updates();
  coop_floors_receive(HOST_PEER, orders({CoopTakeFloor{2, THIRD, GUEST, 2}, CoopFloorOwnership{2, GUEST, THIRD, 2}}));
  coop_floors_receive(THIRD_PEER, CoopFloorSnapshot{2, CoopSnapshotKind::TakenOver, coop_floor_record(2),
                                                    coop_floor_capture(), 1, 2, {}, {}});
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "waiting");
  coop_floors_roster({roster()[0], roster()[1], {THIRD, THIRD_PEER, {"THIRD", 2, 0, 0}}});
  coop_floors_between_updates();
  EXPECT_EQ(coop_floors_part(), "running");
}

// Until a roster names them, only the first 256 floor messages of each unnamed peer are kept, and
// only those of the first 8 such peers to send any.
TEST_F(CoopFloorSharing, OnlySoManyMessagesOfUnnamedPeersAreKept) {
  coop_floors_start(GUEST, 0);
  coop_floors_roster(roster());
  coop_floors_between_updates();
  // Spoilt writes of the guest's floor are each counted as a refusal once put in; those of floor 3
  // are not, so of the third player's 300 only its 256th is counted.
  for (int i = 0; i < 300; ++i) {
    const CoopFloorSlot spoilt{0, {static_cast<std::uint64_t>(i + 1), THIRD}, {}};
    coop_floors_receive(THIRD_PEER, CoopFloorWrites{static_cast<std::uint8_t>(i < 255 ? 3 : 2), false, {spoilt}});
  }
  std::vector<CoopRosterEntry> everyone = roster();
  everyone.push_back({THIRD, THIRD_PEER, {"THIRD", 2, 0, 0}});
  for (std::uint64_t peer = 100; peer < 108; ++peer) {
    coop_floors_receive(peer, CoopFloorWrites{2, false, {{0, {1, peer}, {}}}});
    everyone.push_back({peer << 8, peer, {"JOINER", 3, 0, 0}});
  }
  // The ninth peer's writes were dropped: naming it alone puts nothing in.
  coop_floors_roster({roster()[0], roster()[1], everyone.back()});
  coop_floors_between_updates();
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorWrites), 0u);
  coop_floors_roster(everyone);
  coop_floors_between_updates();
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorWrites), 8u);
}

// The guest was taking floor 2 over from the third player when the host, more senior, arrived and
// runs it from its record: the third player's snapshot, coming after the host's orders, is not put
// in, and a guest that had put it in already stops running and watches the host.
TEST_F(CoopFloorSharing, ATakeOverTheHostGaveUpLeavesNoSecondRunner) {
  const CoopBytes record = coop_floor_record(2);
  const CoopBytes capture = coop_floor_capture();
  const CoopFloorOrders take = orders({CoopTakeFloor{2, THIRD, GUEST, 2}, CoopFloorOwnership{2, GUEST, THIRD, 2}});
  const CoopFloorOrders superseded = orders({CoopRunFromRecord{2, HOST, 3}, CoopFloorOwnership{2, HOST, GUEST, 3}});
  const CoopFloorSnapshot given{2, CoopSnapshotKind::TakenOver, record, capture, 1, 2, {}, {}};
  for (const bool given_first : {false, true}) {
    SCOPED_TRACE(given_first);
    coop_floors_start(GUEST, 0);
    coop_floors_roster({roster()[0], roster()[1], {THIRD, THIRD_PEER, {"THIRD", 2, 0, 0}}});
    coop_floors_between_updates();
    coop_floors_receive(HOST_PEER, take);
    if (given_first) coop_floors_receive(THIRD_PEER, given);
    coop_floors_between_updates();
    ASSERT_EQ(coop_floors_part(), given_first ? "running" : "waiting");
    coop_floors_receive(HOST_PEER, superseded);
    if (!given_first) coop_floors_receive(THIRD_PEER, given);
    coop_floors_between_updates();
    EXPECT_EQ(coop_floors_part(), given_first ? "watching" : "waiting");
    EXPECT_EQ(coop_floors_runner(), given_first ? HOST : 0u);
  }
}
}  // namespace
