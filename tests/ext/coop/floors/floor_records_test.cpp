// tests/ext/coop/floors/floor_records_test.cpp: floor records of each floor's size, read whole against the
// local saved world, and kept by the host only for floors it does not stand on.
#include "port/ext/coop/floors/floor_records.h"

#include <gtest/gtest.h>

#include "src/game/map/map_event_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;

class CoopFloorRecords : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    // The saved world is global, so it is cleared here and again in TearDown to keep one test's
    // flags out of the next.
    map_runtime_state.world_state = {};
    player_state.progress_state.current_floor = static_cast<QvFloorId>(4);  // no record made here
  }
  void TearDown() override {
    map_runtime_state.world_state = {};
    qvtest::leave_open_floor();
  }
};

TEST_F(CoopFloorRecords, SizesAndTheFloorTheyName) {
  // Indexed by floor; entry 0 is only padding, and floor 4 is skipped below because SetUp makes it
  // the current floor.
  const std::size_t sizes[6] = {0, 1700, 1696, 1697, 1696, 1700};
  for (int floor = 1; floor <= 5; ++floor) {
    if (floor == 4) continue;
    const Bytes record = coop_floor_record(floor);
    EXPECT_EQ(record.size(), sizes[floor]) << floor;
    EXPECT_EQ(coop_floor_record_floor(record), floor);
    EXPECT_TRUE(coop_floor_record_read(record, nullptr)) << floor;
  }
  EXPECT_TRUE(coop_floor_record(0).empty());
  EXPECT_TRUE(coop_floor_record(6).empty());
  // Floor 3 takes 1697 bytes. Cut to 1696 the record has exactly floor 2's length, so the size has
  // to be checked against the floor the record names.
  Bytes three = coop_floor_record(3);
  three.pop_back();
  EXPECT_FALSE(coop_floor_record_read(three, nullptr)) << "1696 bytes for floor 3";
  // In turn: a header that ends before the floor byte, a wrong fourth letter, and a floor above 5.
  // Each must name no floor, which is 0.
  for (const Bytes& bad : {Bytes{'Q', 'V', 'R', 'C', 2}, Bytes{'Q', 'V', 'R', 'X', 2, 1},
                           Bytes{'Q', 'V', 'R', 'C', 2, 6}})
    EXPECT_EQ(coop_floor_record_floor(bad), 0);
  Bytes version = coop_floor_record(2);
  version[4] = 1;
  EXPECT_FALSE(coop_floor_record_read(version, nullptr));
}

TEST_F(CoopFloorRecords, FloorOneFlagsStepOnlyToTwoAndBadFlagsAreRefused) {
  map_runtime_state.world_state.floor1.object_removal_stage = QV_MAP_TRIGGER_AWAIT_ENTRY;
  map_runtime_state.world_state.floor1.actor_activation_stage = QV_MAP_TRIGGER_COMPLETE;
  Bytes record = coop_floor_record(1);
  // Floor 1's own bytes fill the last four of its 1700, from 1696 on.
  record[1696] = 2;  // floor 1's byte 0
  record[1697] = 1;  // byte 1: 1 never lowers a 2
  record[1698] = 1;
  // The result joins record and local world: the first flag comes up to the record's 2, and the
  // second keeps the local 2 against the record's 1.
  auto world = coop_floor_record_read(record, nullptr);
  ASSERT_TRUE(world);
  EXPECT_EQ(world->floor1.object_removal_stage, 2);
  EXPECT_EQ(world->floor1.actor_activation_stage, 2);
  EXPECT_EQ(world->floor1.passage_opened, 1);
  record[1698] = 2;  // byte 2 takes 0 or 1
  // One bad flag refuses the whole record, although the other bytes were accepted just before.
  EXPECT_FALSE(coop_floor_record_read(record, nullptr));
}

TEST_F(CoopFloorRecords, TheHostKeepsRecordsOfOtherFloorsOnly) {
  map_runtime_state.world_state.floor5.weapon_transformed = QV_MAP_SCRIPT_SET;
  const Bytes five = coop_floor_record(5);
  // Cleared again after the record was made, so that the 1 found below can only have come from the
  // record.
  map_runtime_state.world_state.floor5.weapon_transformed = QV_MAP_SCRIPT_UNSET;
  ASSERT_TRUE(coop_floor_keep_record(five));
  EXPECT_EQ(map_runtime_state.world_state.floor5.weapon_transformed, 1);

  player_state.progress_state.current_floor = static_cast<QvFloorId>(5);
  map_runtime_state.world_state.floor5.weapon_transformed = QV_MAP_SCRIPT_UNSET;
  EXPECT_FALSE(coop_floor_keep_record(five)) << "the floor the host stands on";
  EXPECT_EQ(map_runtime_state.world_state.floor5.weapon_transformed, 0);
  // The host is not on floor 2, so this one is refused for having a header and nothing after it.
  EXPECT_FALSE(coop_floor_keep_record(Bytes{'Q', 'V', 'R', 'C', 2, 2}));
}
}  // namespace
