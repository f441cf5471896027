// tests/ext/coop/floors/floor_writes_relay_test.cpp: a floor's runner passes on once the world-flag
// writes it takes from another player, so that a player shown the floor before the runner had them
// still gets them; a watcher passes nothing on, writes passed on are never passed on again, and a
// change that comes twice is applied once.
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

TEST(CoopFloorWritesRelay, TheRunnerPassesOnAnotherPlayersWritesOnce) {
  RoomIo io;
  CoopFloorSteps host(HOST, HOST);
  host.look(io, 1, 0);
  host.drain(io, 0);
  ASSERT_EQ(host.part(), CoopFloorPart::Running);

  const CoopFloorDot first{GUEST, 1}, second{GUEST, 3}, third{OTHER, 1};
  const CoopFloorWrites taken{1, {7, 7}, false, first};
  host.receive(GUEST, taken);
  host.receive(GUEST, CoopFloorWrites{2, {8}, false, {GUEST, 2}});  // another floor's: kept, not applied
  host.receive(GUEST, CoopFloorWrites{1, {9}, false, second});
  host.receive(GUEST, CoopFloorWrites{1, {5}, true, third});  // passed on already by another runner
  host.receive(GUEST, taken);                                // the same change again
  host.drain(io, 0);
  EXPECT_EQ(io.applied, 3);
  ASSERT_EQ(io.broadcast_writes.size(), 2u);
  EXPECT_EQ(io.broadcast_writes[0], (CoopFloorWrites{1, {7, 7}, true, first}));
  EXPECT_EQ(io.broadcast_writes[1], (CoopFloorWrites{1, {9}, true, second}));
  // Its floor holds each change, the one after a gap among them; the other floor's is kept.
  for (const CoopFloorDot dot : {first, second, third}) EXPECT_TRUE(host.changes(1).holds(dot));
  EXPECT_FALSE(host.changes(1).holds(CoopFloorDot{GUEST, 2}));
  EXPECT_EQ(host.log(2).size(), 1u);
  EXPECT_EQ(host.log(1).size(), 3u);
  EXPECT_TRUE(host.record_dirty);

  // A player that does not run its floor applies each change that comes once, and passes nothing on.
  RoomIo guest_io;
  CoopFloorSteps guest(GUEST, HOST);
  guest.look(guest_io, 1, 0);
  guest.receive(HOST, CoopFloorWrites{1, {5}, true, third});
  guest.receive(OTHER, CoopFloorWrites{1, {5}, false, third});
  guest.receive(HOST, CoopFloorWrites{1, {6}, true, {OTHER, 2}});
  guest.drain(guest_io, 0);
  EXPECT_EQ(guest_io.applied, 2);
  EXPECT_TRUE(guest_io.broadcast_writes.empty());
  EXPECT_EQ(guest.changes(1).count(OTHER), 2u);
}
}  // namespace
