// tests/ext/coop/floors/floor_writes_test.cpp: floor writes made against a baseline, applied once and
// again without further change, flags that only step forward, and blocks refused whole.
#include "port/ext/coop/floors/floor_writes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;

// Views the world state as raw bytes, so a test can set and read one flag by its index. The tests
// here use bytes 0 to 4, and the fixture zeroes the first nine before and after each test.
std::uint8_t* flags() { return reinterpret_cast<std::uint8_t*>(&map_runtime_state.world_state); }

// A writes block of the given object entries (slot, record), events (6 bytes each) and flags.
Bytes block(const std::vector<std::pair<std::uint8_t, QvMapObject>>& objects,
            const std::vector<Bytes>& events, const Bytes& flag_bytes) {
  // The head is the version (2), the size of one object record (44) and the number of objects.
  // Counts are cast to one byte, so no list passed in may be longer than 255.
  Bytes b = {2, 44, static_cast<std::uint8_t>(objects.size())};
  for (const auto& [slot, o] : objects) {
    b.push_back(slot);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&o);
    // The record is copied as it lies in memory, so an entry takes 45 bytes: its slot, then the 44
    // of the struct.
    b.insert(b.end(), p, p + sizeof o);
  }
  b.push_back(static_cast<std::uint8_t>(events.size()));
  for (const Bytes& e : events) b.insert(b.end(), e.begin(), e.end());
  // The length is written even when there are no flags, so an empty block is five bytes: 2, 44, 0,
  // 0, 0.
  b.push_back(static_cast<std::uint8_t>(flag_bytes.size()));
  b.insert(b.end(), flag_bytes.begin(), flag_bytes.end());
  return b;
}

// Every field not set here is zero. Id 255 makes a free slot, and the action has to be set even
// then, since a free object with action 0 is refused.
QvMapObject drop(std::uint8_t id, std::uint16_t x, std::uint16_t z) {
  QvMapObject o{};
  o.object_id = static_cast<QvObjectId>(id);
  o.cell_x = x, o.cell_z = z;
  o.action = QV_MAP_OBJECT_OP_NONE;
  return o;
}

// The floor, its flags and the baseline are global and outlive a test, so the fixture resets them
// on both sides of each one.
class CoopFloorWrites : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    std::memset(flags(), 0, 9);
    for (QvMapObject& o : map_object_state.objects) o = drop(255, 0, 0);
    // State 255 marks an event as free. Event 1 alone is then put in use, so blocks that name it
    // can be applied while one for event 2 is refused.
    for (QvMapEvent& e : map_runtime_state.events) e.state = static_cast<QvMapEventState>(255);
    map_runtime_state.events[1].state = static_cast<QvMapEventState>(1);
    // With no baseline kept, the next call of coop_floor_writes() takes the world as it then
    // stands and returns nothing. Tests that look for changes make that call before changing
    // anything.
    coop_floor_writes_forget();
  }
  void TearDown() override {
    coop_floor_writes_forget();
    std::memset(flags(), 0, 9);
    qvtest::leave_open_floor();
  }
  // Sets the floor number alone and loads nothing. The number decides whether flags are shared:
  // floor 1 sends four bytes of them, floors 2 to 4 none.
  static void floor(int n) { player_state.progress_state.current_floor = static_cast<QvFloorId>(n); }
};

TEST_F(CoopFloorWrites, MadeAgainstTheBaselineAndAppliedOnceOnly) {
  floor(2);
  EXPECT_TRUE(coop_floor_writes().empty()) << "the first call takes the baseline";
  EXPECT_TRUE(coop_floor_writes().empty()) << "nothing changed";
  map_object_state.objects[172] = drop(5, 10, 11);
  map_runtime_state.events[1].dialogue.stage = 2;
  map_runtime_state.events[1].dialogue_pages.last_page[1] = 4;
  const Bytes writes = coop_floor_writes();
  // Three bytes of head, 45 for the object, the event count, six for the event and the flag length
  // make 56.
  ASSERT_EQ(writes.size(), 3 + 45 + 1 + 6 + 1u);
  EXPECT_EQ(writes[3], 172);
  // The object ends at byte 47 and byte 48 is the event count, so the event starts at 49: slot 1,
  // state 1, stage 2 in its fourth byte, last page 4 in its sixth. The final 0 is the flag length,
  // as floor 2 shares none.
  EXPECT_EQ(Bytes(writes.begin() + 49, writes.end()), (Bytes{1, 1, 0, 2, 0, 4, 0}));
  EXPECT_TRUE(coop_floor_writes().empty()) << "the baseline moved on";

  // Another player's world as it was before.
  map_object_state.objects[172] = drop(255, 0, 0);
  map_runtime_state.events[1].dialogue.stage = 0;
  map_runtime_state.events[1].dialogue_pages.last_page[1] = 0;
  ASSERT_TRUE(coop_floor_apply_writes(writes));
  EXPECT_EQ(map_object_state.objects[172].object_id, 5);
  EXPECT_EQ(map_object_state.objects[172].cell_z, 11);
  EXPECT_EQ(map_runtime_state.events[1].dialogue.stage, 2);
  EXPECT_EQ(map_runtime_state.events[1].dialogue_pages.last_page[1], 4);
  EXPECT_TRUE(coop_floor_writes().empty()) << "applied writes are in the baseline";
  ASSERT_TRUE(coop_floor_apply_writes(writes));
  EXPECT_TRUE(coop_floor_writes().empty()) << "the same block again changes nothing";
  EXPECT_EQ(map_object_state.objects[172].object_id, 5);
}

// Writes are the slots they leave: each object its own slot, each talking character one from 256 on,
// the flags one at 384; slots made into writes again apply as the writes did. A slot whose value is
// not one of its kind is refused.
TEST_F(CoopFloorWrites, SplitIntoTheSlotsTheyLeaveAndJoinedAgain) {
  floor(1);
  const QvMapObject gold = drop(39, 3, 4), item = drop(5, 10, 11);
  const Bytes writes = block({{161, gold}, {172, item}}, {{1, 1, 0, 2, 0, 4}}, {0, 0, 1, 0});
  const std::vector<CoopFloorSlot> slots = coop_floor_write_slots(writes);
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[0].slot, 161);
  EXPECT_EQ(slots[1].slot, 172);
  EXPECT_EQ(slots[1].value.size(), sizeof(QvMapObject));
  // 256 plus event slot 1. The slot byte moves into the number, so five of the event's six bytes
  // are left as the value.
  EXPECT_EQ(slots[2].slot, 257);
  EXPECT_EQ(slots[2].value, (Bytes{1, 0, 2, 0, 4}));
  EXPECT_EQ(slots[3].slot, 384);
  EXPECT_EQ(slots[3].value, (Bytes{0, 0, 1, 0}));
  EXPECT_EQ(coop_floor_slot_writes(slots), writes);
  // One slot alone is writes of its own.
  ASSERT_TRUE(coop_floor_apply_writes(*coop_floor_slot_writes(std::span(slots).subspan(1, 1))));
  EXPECT_EQ(map_object_state.objects[172].object_id, 5);
  // The block announces one object but ends after its slot number; nothing is returned for it, not
  // even a partial slot.
  EXPECT_TRUE(coop_floor_write_slots(Bytes{2, 44, 1, 161}).empty()) << "writes cut short";

  struct Case {
    const char* what;
    CoopFloorSlot slot;
  };
  // The 44 bytes for slot 190 and the 5 for slot 264 are the right lengths, so it is not their
  // size that refuses them. 264 is 256 + 8, the same event slot 8 that a block may not name.
  for (const Case& c : std::vector<Case>{{"an object of 3 bytes", {4, {}, {1, 2, 3}}},
                                         {"object slot 190", {190, {}, Bytes(44, 255)}},
                                         {"a character of 6 bytes", {257, {}, Bytes(6, 0)}},
                                         {"character slot 8", {264, {}, Bytes(5, 0)}},
                                         {"no flags", {384, {}, {}}},
                                         {"slot 385", {385, {}, {1}}}}) {
    EXPECT_FALSE(coop_floor_slot_writes(std::vector<CoopFloorSlot>{c.slot})) << c.what;
  }
}

TEST_F(CoopFloorWrites, FlagsOnlyStepForward) {
  floor(1);
  coop_floor_writes();
  struct Case {
    std::uint8_t local, received, after;
  };
  // A received 2 replaces 0, but a received 1 does not, and a 2 held here is never lowered. The
  // block counts as applied in all four cases, even when the flag stays as it was.
  for (const Case& c : std::vector<Case>{{0, 1, 0}, {0, 2, 2}, {2, 1, 2}, {2, 0, 2}}) {
    flags()[0] = c.local;
    ASSERT_TRUE(coop_floor_apply_writes(block({}, {}, {c.received, 0, 0, 0})));
    EXPECT_EQ(flags()[0], c.after) << int(c.local) << " " << int(c.received);
  }
  flags()[3] = 0;
  ASSERT_TRUE(coop_floor_apply_writes(block({}, {}, {0, 0, 0, 1})));
  EXPECT_EQ(flags()[3], 1);
  // Unlike a bad object or event, a flag out of range does not refuse the block; the flag just
  // keeps its value.
  ASSERT_TRUE(coop_floor_apply_writes(block({}, {}, {0, 0, 0, 7}))) << "out of range: applied as nothing";
  EXPECT_EQ(flags()[3], 1);
  flags()[2] = 1;  // as a switch of this game's floor does
  // One changed flag sends all four: the 2 left by the last case above, 0, the 1 set here and the
  // 1 applied to byte 3. The two zeros before the length 4 are the object and event counts.
  EXPECT_EQ(coop_floor_writes(), (Bytes{2, 44, 0, 0, 4, 2, 0, 1, 1})) << "a flag change made here is sent";
  EXPECT_EQ(coop_floor_writes(), Bytes{}) << "and only once";

  floor(3);
  // Takes the baseline on the new floor, so that the flag set next is a change made after it.
  coop_floor_writes();
  flags()[4] = 3;
  EXPECT_TRUE(coop_floor_writes().empty()) << "floors 2 to 4 share no flags";
}

TEST_F(CoopFloorWrites, RefusesABlockWholeWithNothingChanged) {
  floor(1);
  coop_floor_writes();
  const QvMapObject gold = drop(39, 3, 4);
  // Blocks that each break a rule of the format or of the values a slot may hold. The lambdas
  // build a block first and then spoil it, for faults that block() cannot produce itself.
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"version",
       [] {
         Bytes b = block({}, {}, {});
         b[0] = 3;
         return b;
       }()},
      {"record size",
       [] {
         Bytes b = block({}, {}, {});
         b[1] = 40;
         return b;
       }()},
      {"nothing after the head", Bytes{2, 44}},
      {"object slot 190", block({{190, gold}}, {}, {})},
      {"a drop slot 165 holding object 40", block({{165, gold}, {166, drop(40, 1, 1)}}, {}, {})},
      {"an item slot holding object 80", block({{175, drop(80, 1, 1)}}, {}, {})},
      {"a placed object past 159", block({{3, drop(160, 1, 1)}}, {}, {})},
      {"an object's cell past 99", block({{170, drop(5, 100, 1)}}, {}, {})},
      {"a free object with action 0",
       [] {
         // drop() gives the action with which a free record is accepted at the end of this test,
         // so the zero action is what refuses this one.
         QvMapObject o = drop(255, 0, 0);
         o.action = static_cast<QvMapObjectOperation>(0);
         return block({{4, o}}, {}, {});
       }()},
      {"event slot 8", block({}, {{8, 1, 0, 0, 0, 0}}, {})},
      {"an event free here", block({}, {{2, 1, 0, 0, 0, 0}}, {})},
      {"event state 2", block({}, {{1, 2, 0, 0, 0, 0}}, {})},
      {"event stage past 5", block({}, {{1, 1, 0, 6, 0, 0}}, {})},
      {"floor 1 flags of length 3", block({}, {}, {2, 0, 0})},
      {"a byte left over",
       [&] {
         Bytes b = block({{170, gold}}, {}, {});
         b.push_back(0);
         return b;
       }()},
      {"a torn event",
       [] {
         Bytes b = block({}, {{1, 1, 0, 0, 0, 0}}, {});
         // Of 11 bytes 8 stay: the count still promises one event, but four of its six bytes are
         // there.
         b.resize(b.size() - 3);
         return b;
       }()},
  };
  for (const auto& [name, bytes] : bad) {
    EXPECT_FALSE(coop_floor_apply_writes(bytes)) << name;
    // In the case with slots 165 and 166 the entry for 165 is good and comes first. Its slot
    // staying free shows that no entry is written before the whole block has been checked.
    EXPECT_EQ(map_object_state.objects[165].object_id, 255) << name;
    EXPECT_EQ(map_runtime_state.events[1].state, 1) << name;
  }
  // Object 40, refused above in drop slot 166, is accepted in item slot 175: which ids are allowed
  // depends on the slot.
  EXPECT_TRUE(coop_floor_apply_writes(block({{165, gold}, {175, drop(40, 1, 1)}}, {}, {})));
  EXPECT_EQ(map_object_state.objects[165].object_id, 39);
  EXPECT_TRUE(coop_floor_apply_writes(block({{165, drop(255, 0, 0)}}, {}, {})));
  EXPECT_EQ(map_object_state.objects[165].object_id, 255) << "a free record frees the drop";
}
// Mangled writes from a fixed seed: no fault, and a refused block changes nothing.
TEST_F(CoopFloorWrites, MangledBlocks) {
  floor(1);
  coop_floor_writes();
  const Bytes good = block({{165, drop(39, 3, 4)}, {175, drop(7, 5, 6)}}, {{1, 1, 2, 3, 1, 4}}, {2, 0, 1, 0});
  std::mt19937 random(5703);
  for (int round = 0; round < 2000; ++round) {
    Bytes bad = good;
    for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i)
      bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
    // About one block in ten is also cut, to any length from 0 up to one byte short of whole.
    if (random() % 10 == 0) bad.resize(random() % bad.size());
    // Some mangled blocks are still valid and fill this slot, so it is freed every round;
    // otherwise an earlier round's drop would look like a change made by a refused block.
    map_object_state.objects[165] = drop(255, 0, 0);
    if (!coop_floor_apply_writes(bad)) EXPECT_EQ(map_object_state.objects[165].object_id, 255);
    // Checked over all slots, as a mangled slot number can put an object elsewhere than in 165 or
    // 175. Free slots are passed over.
    for (const QvMapObject& o : map_object_state.objects)
      if (o.object_id != 255) EXPECT_LT(o.cell_x, 100);
    EXPECT_LE(flags()[0], 2);
  }
}
}  // namespace
