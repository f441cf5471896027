// tests/ext/coop/floors/floor_writes_relay_test.cpp: a floor's runner passes on once the world-flag
// writes it takes from another player, so that a player shown the floor before the runner had them
// still gets them; a watcher passes nothing on, and writes passed on are never passed on again.
#include "port/ext/coop/floors/floor_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace qv::ext;
constexpr std::uint64_t HOST = 1, GUEST = 2;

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

  const CoopFloorWrites taken{1, {7, 7}};
  const std::uint64_t before = host.age(1);
  host.receive(GUEST, taken);
  host.receive(GUEST, CoopFloorWrites{2, {8}});  // another floor's: not applied, not passed on
  host.receive(GUEST, CoopFloorWrites{1, {9}, true});  // passed on already by another runner
  host.drain(io, 0);
  EXPECT_EQ(io.applied, 2);
  ASSERT_EQ(io.broadcast_writes.size(), 1u);
  // As the runner's, newer than any state of the floor it held before.
  EXPECT_EQ(io.broadcast_writes[0].writes, (CoopBytes{7, 7}));
  EXPECT_TRUE(io.broadcast_writes[0].relayed);
  EXPECT_GT(io.broadcast_writes[0].age, before);
  // The writes passed on already change its floor too: its state is newer again.
  EXPECT_GT(host.age(1), io.broadcast_writes[0].age);
  EXPECT_TRUE(host.record_dirty);

  // A player that does not run its floor applies what comes and passes nothing on.
  RoomIo guest_io;
  CoopFloorSteps guest(GUEST, HOST);
  guest.look(guest_io, 1, 0);
  guest.receive(HOST, CoopFloorWrites{1, {7, 7}, true});
  guest.receive(HOST, taken);
  guest.drain(guest_io, 0);
  EXPECT_EQ(guest_io.applied, 2);
  EXPECT_TRUE(guest_io.broadcast_writes.empty());
}
}  // namespace
