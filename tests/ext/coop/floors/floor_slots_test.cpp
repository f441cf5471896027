// tests/ext/coop/floors/floor_slots_test.cpp: the slots of a shared floor keep their latest write, whatever
// order writes, states and departures reach the players in: a drop and its pick-up by two players
// with the runner quitting before its record reaches the host, a player coming back into the room,
// a departed player's many writes, what each game keeps staying within the floor's slots, a runner
// leaving the room handing its floor on, and a watcher whose runner left asking the host again.
#include "port/ext/coop/floors/floor_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace qv::ext;
using Id = std::uint64_t;
using Floor = std::map<std::uint16_t, CoopBytes>;  // a floor's slots by number, as the game holds them
constexpr Id H = 1, A = 2, B = 3, C = 4;
constexpr std::uint16_t GOLD_SLOT = 7;
const CoopBytes GOLD{39}, FREE{255};

CoopBytes bytes_of(const Floor& floor) {
  CoopBytes out;
  for (const auto& [slot, value] : floor) {
    out.push_back(static_cast<std::uint8_t>(slot));
    out.push_back(static_cast<std::uint8_t>(slot >> 8));
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

Floor floor_of(std::span<const std::uint8_t> bytes) {
  Floor floor;
  for (std::size_t i = 0; i + 3 <= bytes.size();) {
    const std::uint16_t slot = static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
    const std::size_t size = bytes[i + 2];
    floor[slot] = CoopBytes(bytes.begin() + static_cast<std::ptrdiff_t>(i + 3),
                            bytes.begin() + static_cast<std::ptrdiff_t>(i + 3 + size));
    i += 3 + size;
  }
  return floor;
}

class Room;

// A player's game: the floor it stands on as its game holds it, its world's records of the others.
struct Player final : CoopFloorIo {
  Player(Room& room, Id id, Id host, Id maker) : room(room), id(id), steps(id, host, maker) {}
  void send(Id to, const CoopMessage& message) override;
  void broadcast(const CoopMessage& message) override;
  CoopBytes record(std::int32_t f) override { return bytes_of(f == floor ? live : records[f]); }
  CoopBytes capture() override { return bytes_of(live); }
  bool reload(std::span<const std::uint8_t> record, std::span<const std::uint8_t>) override {
    live = floor_of(record);
    return true;
  }
  void hide_effects() override {}
  void fresh_playback() override {}
  void refused(CoopRefusal, Id) override {}
  bool keep_record(const CoopFloorRecord& record) override {
    records[record.floor] = floor_of(record.record);
    return true;
  }
  bool writes_in(Id, const CoopFloorWrites& writes) override {
    for (const CoopFloorSlot& slot : writes.slots) live[slot.slot] = slot.value;
    return true;
  }
  void say(const std::string&) override {}

  Room& room;
  Id id;
  CoopFloorSteps steps;
  std::int32_t floor = 0;
  Floor live;
  std::map<std::int32_t, Floor> records;
};

// The players of a room and the messages on their way, each link in the order sent.
class Room {
 public:
  Player& join(Id id, Id maker) {
    auto player = std::make_unique<Player>(*this, id, H, maker);
    Player& p = *player;
    m_players[id] = std::move(player);
    return p;
  }
  Player& operator[](Id id) { return *m_players.at(id); }
  bool in(Id id) const { return m_players.contains(id); }
  void post(Id from, Id to, const CoopMessage& message) {
    if (in(to) && !m_cut.contains({from, to})) m_links[{from, to}].push_back(message);
  }
  void broadcast(Id from, const CoopMessage& message) {
    for (const auto& [id, player] : m_players) {
      if (id != from) post(from, id, message);
    }
  }
  // The link from one player to another loses what is sent on it, until it is mended.
  void cut(Id from, Id to) { m_cut.insert({from, to}); }
  void mend(Id from, Id to) { m_cut.erase({from, to}); }
  // The first message on a link, handed to its receiver's steps, which handle it.
  bool deliver(Id from, Id to) {
    auto link = m_links.find({from, to});
    if (link == m_links.end() || link->second.empty() || !in(to)) return false;
    const CoopMessage message = std::move(link->second.front());
    link->second.pop_front();
    (*this)[to].steps.receive(from, message);
    pass(to);
    return true;
  }
  void pass(Id id) {
    Player& p = (*this)[id];
    p.steps.look(p, p.floor, m_now);
    p.steps.drain(p, m_now);
    p.steps.upload_record(p);
  }
  void walk(Id id, std::int32_t floor) {
    Player& p = (*this)[id];
    if (p.floor != 0) {
      p.steps.unloading(p);
      p.records[p.floor] = p.live;
    }
    p.floor = floor;
    p.live = p.records[floor];
    pass(id);
  }
  // The player quits: what it left on its way still arrives; the rest hear that it left.
  void quit(Id id) {
    m_players.erase(id);
    for (auto it = m_links.begin(); it != m_links.end();) {
      it = it->first.second == id ? m_links.erase(it) : std::next(it);
    }
    for (const auto& [other, player] : m_players) player->steps.gone(*player, id);
  }
  // Every message delivered, in turn round the links, until none is left.
  void settle() {
    for (bool any = true; any;) {
      any = false;
      for (const auto& [id, player] : m_players) pass(id);
      std::vector<std::pair<Id, Id>> links;
      for (const auto& [link, messages] : m_links) links.push_back(link);
      for (const auto& [from, to] : links) any = deliver(from, to) || any;
    }
  }
  void later(std::uint64_t ms) { m_now += ms; }

 private:
  std::map<Id, std::unique_ptr<Player>> m_players;
  std::map<std::pair<Id, Id>, std::deque<CoopMessage>> m_links;
  std::set<std::pair<Id, Id>> m_cut;
  std::uint64_t m_now = 0;
};

void Player::send(Id to, const CoopMessage& message) { room.post(id, to, message); }
void Player::broadcast(const CoopMessage& message) { room.broadcast(id, message); }

void write(Player& p, std::uint16_t slot, const CoopBytes& value) {
  p.live[slot] = value;
  p.steps.wrote(p, {{slot, {}, value}});
}

// H on floor 1; A runs floor 2 and B, arriving after it, watches it.
void start(Room& room, Id a_key, Id b_key) {
  room.join(H, 11);
  room.walk(H, 1);
  room.join(A, a_key);
  room.walk(A, 2);
  room.settle();
  room.join(B, b_key);
  room.walk(B, 2);
  room.settle();
  ASSERT_EQ(room[A].steps.part(), CoopFloorPart::Running);
  ASSERT_EQ(room[B].steps.part(), CoopFloorPart::Watching);
}

// A creature's gold drop appears in a slot on A's floor (the runner's write), and B, watching, picks
// it up (its own write, made after it saw the drop); A quits before its record with either reaches
// the host. However the makers' keys compare, and whichever of the two writes the host heard and in
// which order, the slot is free for everyone left, B runs the floor, and the pick-up is newer.
TEST(CoopFloorSlots, ADropAndItsPickUpLeaveTheSlotFreeWhateverTheKeysAndTheOrderOfArrival) {
  enum class HostHears { Both, PickUpFirst, PickUpOnly, Neither };
  for (const auto [a_key, b_key] : {std::pair<Id, Id>{100, 200}, {200, 100}}) {
    for (const HostHears hears : {HostHears::Both, HostHears::PickUpFirst, HostHears::PickUpOnly, HostHears::Neither}) {
      SCOPED_TRACE(testing::Message() << "keys " << a_key << "/" << b_key << ", hears " << static_cast<int>(hears));
      Room room;
      ASSERT_NO_FATAL_FAILURE(start(room, a_key, b_key));
      if (hears == HostHears::PickUpOnly || hears == HostHears::Neither) room.cut(A, H);
      if (hears == HostHears::Neither) room.cut(B, H);
      write(room[A], GOLD_SLOT, GOLD);
      while (room.deliver(A, B)) {
      }
      ASSERT_EQ(room[B].live[GOLD_SLOT], GOLD);
      write(room[B], GOLD_SLOT, FREE);
      if (hears == HostHears::PickUpFirst) {
        while (room.deliver(B, H)) {
        }
      }
      room.quit(A);
      room.mend(B, H);
      room.settle();
      EXPECT_EQ(room[B].steps.part(), CoopFloorPart::Running);
      EXPECT_EQ(room[B].live[GOLD_SLOT], FREE);
      for (const Id id : {H, B}) {
        const auto kept = room[id].steps.slots(2).find(GOLD_SLOT);
        ASSERT_NE(kept, room[id].steps.slots(2).end()) << id;
        EXPECT_EQ(kept->second.value, FREE) << id;
        EXPECT_EQ(kept->second.stamp.maker, b_key) << id;
      }
      // The host, coming to the floor, finds it as B runs it.
      room.walk(H, 2);
      room.settle();
      EXPECT_EQ(room[H].live[GOLD_SLOT], FREE);
    }
  }
}

// A player that leaves the room and comes back plays under a new key, lower than its old one, and
// with no record of its own: the writes it makes after coming back are newer than those it made
// before, and the others take them.
TEST(CoopFloorSlots, APlayerComingBackWritesNewerThanItWroteBefore) {
  Room room;
  ASSERT_NO_FATAL_FAILURE(start(room, 100, 900));
  write(room[B], GOLD_SLOT, GOLD);
  room.settle();
  const CoopFloorStamp before = room[A].steps.slots(2).at(GOLD_SLOT).stamp;
  room.quit(B);
  room.settle();
  room.join(B, 50);
  room.walk(B, 2);
  room.settle();
  ASSERT_EQ(room[B].steps.part(), CoopFloorPart::Watching);
  ASSERT_EQ(room[B].live[GOLD_SLOT], GOLD);
  write(room[B], GOLD_SLOT, FREE);
  room.settle();
  EXPECT_GT(room[B].steps.slots(2).at(GOLD_SLOT).stamp, before);
  for (const Id id : {H, A, B}) EXPECT_EQ(room[id].steps.slots(2).at(GOLD_SLOT).value, FREE) << id;
  EXPECT_EQ(room[A].live[GOLD_SLOT], FREE);
}

// The runner made 2,000 writes of its floor, which its watcher heard and the host did not, and
// leaves: the watcher passes them on as one message, the host's orders are not pushed out, and the
// watcher runs the floor with every last write, the host holding them too. What each keeps is one
// write a slot.
TEST(CoopFloorSlots, ADepartedPlayersManyWritesLeaveNobodyWatchingAPlayerThatLeft) {
  constexpr int WRITES = 2000;
  constexpr std::uint16_t SLOTS = 300;
  Room room;
  ASSERT_NO_FATAL_FAILURE(start(room, 100, 200));
  room.cut(A, H);
  std::map<std::uint16_t, CoopBytes> last;
  for (int i = 0; i < WRITES; ++i) {
    const std::uint16_t slot = static_cast<std::uint16_t>(i % SLOTS);
    last[slot] = {static_cast<std::uint8_t>(i / SLOTS + 1)};
    write(room[A], slot, last[slot]);
  }
  // Every write reaches B in one go, the last of them as A leaves.
  room.quit(A);
  room.settle();
  EXPECT_EQ(room[B].steps.part(), CoopFloorPart::Running);
  EXPECT_EQ(room[B].steps.watched(), 0u);
  for (const Id id : {H, B}) {
    EXPECT_EQ(room[id].steps.slots(2).size(), SLOTS) << id;
    EXPECT_LE(room[id].steps.holds(2).size(), SLOTS) << id;
  }
  for (const auto& [slot, value] : last) {
    ASSERT_EQ(room[B].live[slot], value) << slot;
    ASSERT_EQ(room[H].steps.slots(2).at(slot).value, value) << slot;
  }
}

// 5,000 writes of one floor by four players, and 200 entries into the room (each time a player
// leaves and comes back under a new key): what each game keeps of the floor stays within its slots,
// and the writes of the last round all reach the floor's runner and every player on it.
TEST(CoopFloorSlots, WhatAGameKeepsStaysWithinTheFloorsSlotsWhateverTheLengthOfPlay) {
  constexpr std::uint16_t SLOTS = 40;
  Room room;
  ASSERT_NO_FATAL_FAILURE(start(room, 100, 200));
  room.join(C, 300);
  room.walk(C, 2);
  room.settle();
  std::map<std::uint16_t, CoopBytes> last;
  Id key = 1000;
  int writes = 0;
  for (int entry = 0; entry < 200; ++entry) {
    for (int i = 0; i < 25; ++i, ++writes) {
      const Id writer = std::array<Id, 3>{A, B, C}[static_cast<std::size_t>(writes % 3)];
      const std::uint16_t slot = static_cast<std::uint16_t>(writes * 7 % SLOTS);
      const CoopBytes value{static_cast<std::uint8_t>(writes), static_cast<std::uint8_t>(writes >> 8)};
      write(room[writer], slot, value);
      last[slot] = value;
      if (i % 5 == 4) room.settle();
    }
    room.settle();
    // A guest leaves and comes back: never the host, which keeps the room.
    const Id leaver = std::array<Id, 3>{A, B, C}[static_cast<std::size_t>(entry % 3)];
    room.quit(leaver);
    room.settle();
    room.join(leaver, ++key);
    room.walk(leaver, 2);
    room.settle();
  }
  EXPECT_EQ(writes, 5000);
  room.walk(H, 2);
  room.settle();
  for (const Id id : {H, A, B, C}) {
    const CoopFloorSteps& steps = room[id].steps;
    EXPECT_LE(steps.slots(2).size(), SLOTS) << id;
    EXPECT_LE(steps.holds(2).size(), SLOTS) << id;
    EXPECT_LE(steps.held().size(), 12u) << id;
    EXPECT_FALSE(steps.queued()) << id;
    for (const auto& [slot, value] : last) ASSERT_EQ(room[id].live[slot], value) << id << " slot " << slot;
  }
  const std::array<Id, 4> everyone{H, A, B, C};
  EXPECT_EQ(std::count_if(everyone.begin(), everyone.end(),
                          [&](Id id) { return room[id].steps.part() == CoopFloorPart::Running; }),
            1);
}

// A runner that leaves the room hands its floor on first: its record to the host and its live state
// to the floor's heir, which runs the floor from it with the write made just before.
TEST(CoopFloorSlots, ARunnerLeavingTheRoomHandsItsFloorOnFirst) {
  Room room;
  ASSERT_NO_FATAL_FAILURE(start(room, 100, 200));
  room.cut(A, B);  // the write itself never reaches B: only the hand-on does
  write(room[A], GOLD_SLOT, GOLD);
  room[A].steps.leaving(room[A]);
  EXPECT_EQ(room[A].steps.part(), CoopFloorPart::Waiting);
  room.quit(A);
  room.settle();
  EXPECT_EQ(room[B].steps.part(), CoopFloorPart::Running);
  EXPECT_EQ(room[B].live[GOLD_SLOT], GOLD);
  EXPECT_EQ(room[H].steps.slots(2).at(GOLD_SLOT).value, GOLD);
}

// A watcher whose runner left the room, and to which the host's orders never came, asks the host
// again after a while and is answered.
TEST(CoopFloorSlots, AWatcherWhoseRunnerLeftAsksAgain) {
  Room room;
  ASSERT_NO_FATAL_FAILURE(start(room, 100, 200));
  room.cut(H, B);
  room.quit(A);
  room.settle();
  ASSERT_EQ(room[B].steps.part(), CoopFloorPart::Watching);
  room.mend(H, B);
  room.later(COOP_FLOOR_ASK_AGAIN_MS - 1);
  room.settle();
  EXPECT_EQ(room[B].steps.part(), CoopFloorPart::Watching);
  room.later(1);
  room.settle();
  EXPECT_EQ(room[B].steps.part(), CoopFloorPart::Running);
}
}  // namespace
