// tests/ext/coop/wire/messages_test.cpp: every co-op message type through encode and decode, the packets
// refused whole (sizes, leftovers, lists, values, names and colours), and random and mutated
// packets that never crash and re-encode to their own bytes when accepted.
#include "port/ext/coop/wire/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/support/coop_messages.h"

namespace {
using namespace qv::ext;

CoopBytes encoded(const CoopMessage& m) {
  std::optional<CoopBytes> bytes = coop_message_encode(m);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(CoopBytes{});
}

TEST(CoopMessages, EveryTypeRoundTrips) {
  const std::vector<CoopMessage> samples = qvtest::coop_sample_messages();
  ASSERT_EQ(samples.size(), COOP_MESSAGE_TYPES);
  for (std::size_t type = 0; type < samples.size(); ++type) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    ASSERT_EQ(samples[type].index(), type);
    const CoopBytes bytes = encoded(samples[type]);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], COOP_PROTOCOL);
    EXPECT_EQ(bytes[1], type);
    const std::optional<CoopMessage> back = coop_message_decode(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, samples[type]);
  }
}

TEST(CoopMessages, WireFormsOfFixedBodies) {
  struct Case {
    CoopMessage message;
    CoopBytes bytes;
  };
  const Case cases[] = {
      {CoopHello{0x0102030405060708ull, {"AB", 7, 1, 0}},
       {7, 0, 8, 7, 6, 5, 4, 3, 2, 1, 2, 'A', 'B', 7, 1, 0}},
      {CoopPackRequest{0x01020304, {COOP_GOLD_SLOT, -2}, CoopCause::Bought},
       {7, 4, 4, 3, 2, 1, 255, 0xFE, 0xFF, 0xFF, 0xFF, 1}},
      {CoopFloorOrders{{CoopRunFromRecord{2, 9, 0x01020304}}, {{5, 0x0A0B}}},
       {7, 11, 1, 1, 2, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1,
        1, 5, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x0A, 0, 0, 0}},
      {CoopFloorAt{3, 7, 2, 0x0102030405060708ull, 0x0A0B, true},
       {7, 10, 3, 7, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0x0B, 0x0A, 0, 0, 0, 0, 0, 0, 1}},
      {CoopFloorTaken{2, 9}, {7, 14, 2, 9, 0, 0, 0}},
      // A state's slots: a count, then each slot's number and stamp (clock, maker); then the newest
      // writes it carries, each a slot, a stamp and a value of a byte count.
      {CoopFloorRecord{1, {0xAA}, 0x0102030405060708ull, {{9, {2, 3}}}, {}},
       {7, 12, 1, 1, 0, 0, 0, 0xAA, 8, 7, 6, 5, 4, 3, 2, 1,
        1, 0, 9, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {CoopFloorSnapshot{2, CoopSnapshotKind::Shown, {0xAA}, {0xBB}, 0x0102030405060708ull, 0x0A0B0C0D, {}, {}},
       {7, 13, 2, 2, 1, 0, 0, 0, 0xAA, 1, 0, 0, 0, 0xBB, 8, 7, 6, 5, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0}},
      {CoopFloorWrites{3, true, {{5, {0x0102030405060708ull, 9}, {0xCC}}}},
       {7, 15, 3, 1, 1, 0, 5, 0, 8, 7, 6, 5, 4, 3, 2, 1, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0xCC}},
      {CoopKill{1, 0x1234}, {7, 18, 1, 0x34, 0x12}},
      {CoopRules{12, 10}, {7, 23, 12, 10}},
      {CoopFloorOrders{}, {7, 11, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.message.index());
    EXPECT_EQ(encoded(c.message), c.bytes);
    EXPECT_EQ(coop_message_decode(c.bytes), c.message);
  }
}

TEST(CoopMessages, PacketSizeLimits) {
  // A floor record's header, floor, block length, age, slots held (none) and writes carried take 19 bytes.
  const auto record_of = [](std::size_t packet) {
    return CoopFloorRecord{1, CoopBytes(packet - 19, 0xAA), 0, {}, {}};
  };
  const CoopBytes largest = encoded(record_of(65536));
  EXPECT_EQ(largest.size(), 65536u);
  EXPECT_TRUE(coop_message_decode(largest).has_value());
  EXPECT_FALSE(coop_message_encode(record_of(65537)).has_value());
  CoopBytes too_long = largest;
  too_long.push_back(0);
  too_long[3] += 1;  // the block's length takes the extra byte in
  EXPECT_FALSE(coop_message_decode(too_long).has_value());
}

TEST(CoopMessages, RefusesBadPacketsWhole) {
  const std::vector<CoopMessage> samples = qvtest::coop_sample_messages();
  const auto changed = [&](std::size_t type, const std::function<void(CoopMessage&)>& change) {
    CoopMessage m = samples[type];
    change(m);
    return encoded(m);
  };
  const auto roster_of = [](std::size_t n) {
    CoopRoster r;
    for (std::size_t i = 0; i < n; ++i)
      r.players.push_back({i + 1, i + 100, {"P" + std::to_string(i), 0, 0, 0}});
    return encoded(r);
  };
  const auto pack_of = [](std::size_t n) {
    CoopPack p;
    for (std::size_t i = 0; i < n; ++i) p.players.push_back({i + 1, COOP_NOTHING_WORN, 0, 0});
    return encoded(p);
  };
  const auto hello_named = [](const std::string& name) {
    return encoded(CoopHello{1, {name, 0, 0, 0}});
  };
  const auto hello_looking = [](std::uint8_t colour, std::uint8_t helmet, std::uint8_t symbol) {
    return encoded(CoopHello{1, {"A", colour, helmet, symbol}});
  };
  CoopBytes trailing = encoded(samples[0]);
  trailing.push_back(0);
  CoopBytes short_by_one = encoded(samples[1]);
  short_by_one.pop_back();
  CoopBytes block_past_end = encoded(CoopFloorRecord{1, {1, 2}, 0, {}, {}});
  block_past_end[3] = 3;

  struct Case {
    const char* what;
    CoopBytes bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"no bytes", {}, false},
      {"one byte", {4}, false},
      {"version 2", {2, 3, 0, 0, 0, 0}, false},
      {"version 3, before floor states had ages", {3, 14, 2}, false},
      {"version 5, before floor states told their changes", [&] {
         CoopBytes b = encoded(samples[12]);
         b[0] = 5;
         return b;
       }(), false},
      {"type 25", {7, 25}, false},
      {"a trailing byte", trailing, false},
      {"one byte short", short_by_one, false},
      {"a block past the end", block_past_end, false},
      {"roster of 64", roster_of(64), true},
      {"roster of 65", roster_of(65), false},
      {"pack of 64 players", pack_of(64), true},
      {"pack of 65 players", pack_of(65), false},
      {"count 99", changed(6, [](CoopMessage& m) { std::get<CoopPack>(m).pack[7] = 99; }), true},
      {"count 100", changed(6, [](CoopMessage& m) { std::get<CoopPack>(m).pack[7] = 100; }), false},
      {"welcome count 100", changed(1, [](CoopMessage& m) { std::get<CoopWelcome>(m).pack[79] = 100; }), false},
      {"slot 80", changed(4, [](CoopMessage& m) { std::get<CoopPackRequest>(m).change.slot = 80; }), false},
      {"slot 79", changed(4, [](CoopMessage& m) { std::get<CoopPackRequest>(m).change.slot = 79; }), true},
      {"feed slot 80", changed(7, [](CoopMessage& m) { std::get<CoopFeedLine>(m).change.slot = 80; }), false},
      {"cause 4", changed(4, [](CoopMessage& m) { std::get<CoopPackRequest>(m).cause = CoopCause{4}; }), false},
      {"tick rate 25", encoded(CoopRules{25, 30}), false},
      {"revive wait 20", encoded(CoopRules{15, 20}), false},
      {"rules 30 and 60", encoded(CoopRules{30, 60}), true},
      {"kill 32768", encoded(CoopKill{1, 32768}), false},
      {"name of 12", hello_named("ABCDEFGHIJKL"), true},
      {"name of 13", hello_named("ABCDEFGHIJKLM"), false},
      {"empty name", hello_named(""), false},
      {"lower case name", hello_named("Knight"), false},
      {"name with a space", hello_named("A B"), false},
      {"name with a hyphen", hello_named("A-B"), false},
      {"colour 8", hello_looking(8, 0, 0), false},
      {"helmet 2", hello_looking(0, 2, 0), false},
      {"symbol 2", hello_looking(0, 0, 2), false},
      {"roster name lower case", changed(9, [](CoopMessage& m) { std::get<CoopRoster>(m).players[1].profile.name = "x"; }), false},
      {"hello from id 0", encoded(CoopHello{0, {"A", 0, 0, 0}}), false},
      {"roster peer 0", changed(9, [](CoopMessage& m) { std::get<CoopRoster>(m).players[0].peer_id = 0; }), false},
      {"pack player id 0", changed(6, [](CoopMessage& m) { std::get<CoopPack>(m).players[1].player_id = 0; }), false},
      {"nothing worn", encoded(CoopWearRequest{1, COOP_NOTHING_WORN}), true},
      {"item 39 in slot 5", encoded(CoopWearRequest{1, {255, 255, 255, 255, 255, 39, 255}}), false},
      {"item 47 in slot 6", encoded(CoopWearRequest{1, {255, 255, 255, 255, 255, 255, 47}}), false},
      {"save point x 100", encoded(CoopSaveRequest{{1, 100, 0}}), false},
      {"save point z 100", encoded(CoopSaveRequest{{1, 0, 100}}), false},
      {"save point floor 0", encoded(CoopSaveRequest{{0, 0, 0}}), false},
      {"floor 6", encoded(CoopFloorTaken{6}), false},
      {"character on floor 0", changed(2, [](CoopMessage& m) { std::get<CoopCharacterUpdate>(m).highest_floor = 0; }), false},
      {"welcome start x 100", changed(1, [](CoopMessage& m) { std::get<CoopWelcome>(m).start.x = 100; }), false},
      {"actor slot 128", encoded(CoopActorAim{1, 128, 0}), false},
      {"swing slot 128", changed(19, [](CoopMessage& m) { std::get<CoopSwing>(m).slot = 128; }), false},
      {"snapshot kind 3", changed(13, [](CoopMessage& m) { std::get<CoopFloorSnapshot>(m).kind = CoopSnapshotKind{3}; }), false},
      {"order kind 4", {7, 11, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"orders heard of 65 players", [] {
         CoopFloorOrders orders;
         orders.heard.resize(65, {1, 1});
         return encoded(orders);
       }(), false},
      {"order on floor 0", encoded(CoopFloorOrders{{CoopTakeFloor{0, 1, 2}}}), false},
      {"wipe at life 0", changed(21, [](CoopMessage& m) { std::get<CoopWipe>(m).life = 0; }), false},
      {"wipe with count 100", changed(21, [](CoopMessage& m) { std::get<CoopWipe>(m).welcome.pack[0] = 100; }), false},
      {"wiped at life 0", encoded(CoopWiped{0}), false},
      {"turned away 3", {7, 24, 3}, false},
      {"arrival held 2", [] {
         CoopBytes b = encoded(CoopFloorAt{1, 0, 1, 0, 0, true});
         b.back() = 2;
         return b;
       }(), false},
      {"writes relayed 2", [] {
         CoopBytes b = encoded(CoopFloorWrites{1, false, {{1, {1, 1}, {1}}}});
         b[3] = 2;
         return b;
       }(), false},
      {"writes of no slot", encoded(CoopFloorWrites{1, false, {}}), false},
      {"a write of clock 0", encoded(CoopFloorWrites{1, false, {{1, {0, 1}, {1}}}}), false},
      {"a write of a clock past the most",
       encoded(CoopFloorWrites{1, false, {{1, {COOP_FLOOR_CLOCK_MOST + 1, 1}, {1}}}}), false},
      {"a write of slot 512", encoded(CoopFloorWrites{1, false, {{512, {1, 1}, {1}}}}), false},
      {"writes of slots out of order", encoded(CoopFloorWrites{1, false, {{2, {1, 1}, {1}}, {1, {1, 1}, {1}}}}), false},
      {"writes of one slot twice", encoded(CoopFloorWrites{1, false, {{1, {1, 1}, {1}}, {1, {2, 1}, {1}}}}), false},
      {"a slot's value of 65 bytes", encoded(CoopFloorWrites{1, false, {{1, {1, 1}, CoopBytes(65, 1)}}}), false},
      {"a slot's value of 64 bytes", encoded(CoopFloorWrites{1, false, {{1, {1, 1}, CoopBytes(64, 1)}}}), true},
      {"a state holding slots out of order",
       encoded(CoopFloorRecord{1, {1}, 0, {{2, {1, 1}}, {1, {1, 1}}}, {}}), false},
      {"a state holding 513 slots", [] {
         CoopFloorRecord r{1, {1}, 0, {}, {}};
         for (std::uint16_t n = 0; n < 513; ++n) r.holds.push_back({n, {1, 1}});
         return encoded(r);
       }(), false},
      {"orders with writes of 9 floors", [] {
         CoopFloorOrders orders;
         orders.writes.resize(9, {1, true, {{1, {1, 1}, {1}}}});
         return encoded(orders);
       }(), false},
      {"hit flag 2", [&] {
         CoopBytes b = encoded(samples[16]);
         b.back() = 2;
         return b;
       }(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coop_message_decode(c.bytes).has_value(), c.accepted) << c.what;
  }
}

// Re-encodes an accepted packet: the same bytes, but for a run-from-record order's second id, which
// travels as zeros and is not kept.
void expect_same_when_encoded_again(const CoopBytes& packet, const CoopMessage& message) {
  const std::optional<CoopBytes> again = coop_message_encode(message);
  ASSERT_TRUE(again.has_value());
  if (const auto* orders = std::get_if<CoopFloorOrders>(&message)) {
    const bool run_from_record = std::any_of(
        orders->orders.begin(), orders->orders.end(),
        [](const CoopFloorOrder& o) { return std::holds_alternative<CoopRunFromRecord>(o); });
    if (run_from_record) {
      EXPECT_EQ(coop_message_decode(*again), message);
      return;
    }
  }
  EXPECT_EQ(*again, packet);
}

TEST(CoopMessages, RandomAndMutatedPacketsNeverCrashAndReEncodeAlike) {
  std::mt19937_64 random(20261215);
  std::vector<CoopBytes> seeds;
  for (const CoopMessage& m : qvtest::coop_sample_messages()) seeds.push_back(encoded(m));
  int accepted = 0;
  for (int round = 0; round < 40000; ++round) {
    CoopBytes packet;
    if (round % 4 == 0) {
      packet.resize(random() % 48);
      for (std::uint8_t& b : packet) b = static_cast<std::uint8_t>(random());
      if (packet.size() >= 2 && random() % 2 == 0) {
        packet[0] = COOP_PROTOCOL;
        packet[1] = static_cast<std::uint8_t>(random() % 26);
      }
    } else {
      packet = seeds[random() % seeds.size()];
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits && !packet.empty(); ++e) {
        const std::size_t at = random() % packet.size();
        switch (random() % 4) {
          case 0:
            packet[at] = static_cast<std::uint8_t>(random());
            break;
          case 1:
            packet[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
          case 2:
            packet.erase(packet.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          default:
            packet.insert(packet.begin() + static_cast<std::ptrdiff_t>(at),
                          static_cast<std::uint8_t>(random()));
        }
      }
    }
    const std::optional<CoopMessage> message = coop_message_decode(packet);
    if (!message) continue;
    ++accepted;
    ASSERT_NO_FATAL_FAILURE(expect_same_when_encoded_again(packet, *message)) << "round " << round;
  }
  EXPECT_GT(accepted, 1000);  // the mutations reach past the first checks
}
}  // namespace

