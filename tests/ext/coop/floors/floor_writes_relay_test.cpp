// tests/ext/coop/floors/floor_writes_relay_test.cpp: a floor's runner passes on once the slot writes it
// takes from another player, so that a player shown the floor before the runner had them still gets
// them (the host running the floor passes on too those another player passed on to it alone); a
// player not running its floor passes nothing on, and a write that comes twice, or older than what
// its slot holds, is applied once or not at all.
#include "port/ext/coop/floors/floor_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace qv::ext;
constexpr std::uint64_t HOST = 1, GUEST = 2, OTHER = 3;

class RoomIo final : public CoopFloorIo {
 public:
  void send(std::uint64_t, const CoopMessage&) override {}
  void broadcast(const CoopMessage& message) override {
    if (const auto* writes = std::get_if<CoopFloorWrites>(&message)) broadcast_writes.push_back(*writes);
  }
  CoopBytes record(std::int32_t floor) override { return {static_cast<std::uint8_t>(floor)}; }
  CoopBytes capture() override { return {}; }
  bool reload(std::span<const std::uint8_t>, std::span<const std::uint8_t>) override { return true; }
  void hide_effects() override {}
  void fresh_playback() override {}
  void refused(CoopRefusal, std::uint64_t) override {}
  bool keep_record(const CoopFloorRecord&) override { return true; }
  bool writes_in(std::uint64_t, const CoopFloorWrites&) override {
    ++applied;
    return true;
  }
  void say(const std::string&) override {}

  std::vector<CoopFloorWrites> broadcast_writes;
  int applied = 0;
};

CoopFloorSlot slot(std::uint16_t number, std::uint64_t clock, std::uint64_t maker, std::uint8_t value) {
  return {number, {clock, maker}, {value}};
}

CoopFloorWrites taken_passed_on(CoopFloorWrites writes) {
  writes.relayed = true;
  return writes;
}

TEST(CoopFloorWritesRelay, TheRunnerPassesOnAnotherPlayersWritesOnce) {
  RoomIo io;
  CoopFloorSteps host(HOST, HOST);
  host.look(io, 1, 0);
  host.drain(io, 0);
  ASSERT_EQ(host.part(), CoopFloorPart::Running);

  const CoopFloorWrites taken{1, false, {slot(4, 1, GUEST, 7), slot(9, 1, GUEST, 7)}};
  host.receive(GUEST, taken);
  host.receive(GUEST, CoopFloorWrites{2, false, {slot(4, 2, GUEST, 8)}});  // another floor's: kept, not applied
  host.receive(GUEST, CoopFloorWrites{1, false, {slot(4, 3, GUEST, 9)}});
  // Passed on to the host alone by a player that heard its maker left.
  host.receive(GUEST, CoopFloorWrites{1, true, {slot(5, 1, OTHER, 5)}});
  host.receive(GUEST, taken);                                              // the same write again
  host.receive(OTHER, CoopFloorWrites{1, false, {slot(4, 2, OTHER, 6)}});  // older than what slot 4 holds
  host.drain(io, 0);
  EXPECT_EQ(io.applied, 3);
  ASSERT_EQ(io.broadcast_writes.size(), 3u);
  EXPECT_EQ(io.broadcast_writes[0], taken_passed_on(taken));
  EXPECT_EQ(io.broadcast_writes[1], (CoopFloorWrites{1, true, {slot(4, 3, GUEST, 9)}}));
  EXPECT_EQ(io.broadcast_writes[2], (CoopFloorWrites{1, true, {slot(5, 1, OTHER, 5)}}));
  // Each slot holds its newest write; the other floor's is kept, one a slot.
  const CoopFloorSteps::Holds holds{{4, {3, GUEST}}, {5, {1, OTHER}}, {9, {1, GUEST}}};
  EXPECT_EQ(host.holds(1), holds);
  EXPECT_EQ(host.slots(1).size(), 3u);
  EXPECT_EQ(host.slots(1).at(4).value, CoopBytes{9});
  EXPECT_EQ(host.slots(2).size(), 1u);
  EXPECT_TRUE(host.record_dirty);

  // A player that does not run its floor applies each write that comes once, and passes nothing on.
  RoomIo guest_io;
  CoopFloorSteps guest(GUEST, HOST);
  guest.look(guest_io, 1, 0);
  guest.receive(HOST, CoopFloorWrites{1, true, {slot(5, 1, OTHER, 5)}});
  guest.receive(OTHER, CoopFloorWrites{1, false, {slot(5, 1, OTHER, 5)}});
  guest.receive(HOST, CoopFloorWrites{1, true, {slot(5, 2, OTHER, 6)}});
  guest.drain(guest_io, 0);
  EXPECT_EQ(guest_io.applied, 2);
  EXPECT_TRUE(guest_io.broadcast_writes.empty());
  EXPECT_EQ(guest.holds(1).at(5), (CoopFloorStamp{2, OTHER}));
}
}  // namespace
