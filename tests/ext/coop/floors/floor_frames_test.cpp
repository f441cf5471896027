// tests/ext/coop/floors/floor_frames_test.cpp: floor frames cut into packets and put together, played back
// behind the newest frame through loss and reordering, checked whole, and put into the actor slots.
#include "port/ext/coop/floors/floor_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "src/game/actors/actor_pool.h"
#include "src/game/items/magic.h"

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;

// Follows a floor frame along its whole path: creatures and effects become a payload, the payload
// is cut into numbered parts, the parts are gathered and played back with a delay, and the result
// is checked and written to actor slots. The helpers build entries that pass the check, so a test
// can spoil one value at a time. The health table gives the ceiling per definition and is needed
// to read a frame, since the payload does not carry it. Playback keeps its cursor and stored
// frames between calls, so the order of receive and step matters.
CoopFrameHealth any_health() {
  CoopFrameHealth h;
  h.fill(500);
  return h;
}

// Builds an entry inside all the limits the reader applies, with health 120 under the 500 of
// any_health, so a refusal in a test comes from the value it changed.
CoopFrameActor creature(std::uint8_t slot) {
  CoopFrameActor a;
  a.slot = slot;
  a.definition = 3;
  a.action = QV_ACTOR_ACTION_PURSUE;
  a.phase = 1024;
  a.health = 120;
  a.cell_x = 10;
  a.cell_z = 20;
  a.position = {21000, -1500, 41000};
  a.rotation = {0, 2048, 0};
  return a;
}

// Kind and slot are the fields the refusal cases spoil later; the rest are plain values that must
// survive a round trip.
CoopFrameEffect effect(std::uint8_t slot) {
  CoopFrameEffect e;
  e.slot = slot;
  e.kind = QV_MAGIC_FIRE_BALL;
  e.render_id = 4;
  e.clip = 255;
  e.position = {1, 2, 3};
  e.scale = {4096, 4096, 4096};
  return e;
}

// A payload of exactly `size` bytes that is a valid frame only where its size allows.
Bytes payload_of(std::size_t size) {
  Bytes b(size);
  // The pattern repeats after 256 bytes, and a full slice of 1092 is not a multiple of that, so
  // slices joined in the wrong order would not match.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

TEST(CoopFloorFrames, SplitsAtTheSliceBoundaries) {
  struct Case {
    std::size_t payload;
    std::vector<std::size_t> packets;
  };
  // A packet is 8 bytes of header and up to 1092 of payload, 1100 in all. One byte more, 1093,
  // spills into a second packet of 8 + 1 = 9 bytes.
  for (const Case& c : std::vector<Case>{{0, {8}},
                                         {1, {9}},
                                         {1092, {1100}},
                                         {1093, {1100, 9}},
                                         {5 * 1092, {1100, 1100, 1100, 1100, 1100}}}) {
    const Bytes payload = payload_of(c.payload);
    const auto parts = coop_frame_encode(4, 77, payload);
    ASSERT_EQ(parts.size(), c.packets.size()) << c.payload;
    Bytes joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].size(), c.packets[i]) << c.payload;
      const auto part = coop_frame_decode(parts[i]);
      // An empty payload still encodes to one bare header, but the decoder does not accept it, so
      // there is nothing to join.
      if (c.payload == 0) {
        EXPECT_FALSE(part) << "a part without payload is refused";
        continue;
      }
      ASSERT_TRUE(part) << c.payload;
      EXPECT_EQ(part->floor, 4);
      EXPECT_EQ(part->number, 77u);
      EXPECT_EQ(part->index, i);
      EXPECT_EQ(part->count, parts.size());
      joined.insert(joined.end(), part->payload.begin(), part->payload.end());
    }
    EXPECT_EQ(joined, payload);
  }
}

TEST(CoopFloorFrames, RefusesPacketsThatAreNoFrameParts) {
  const Bytes good = coop_frame_encode(2, 5, payload_of(20))[0];
  ASSERT_TRUE(coop_frame_decode(good));
  // The offsets used below are the packet mark at 0, the floor at 1, the part's index at 6 and the
  // part count at 7.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  // The header is made valid on purpose, so the length, one byte over 1100, is the reason for the
  // refusal.
  Bytes too_long(1101, 0);
  too_long[0] = 0xF1, too_long[1] = 1, too_long[7] = 1;
  // Floors 0 and 6 and counts 0 and 6 lie just outside the accepted range. Index 1 with a count of
  // 1 points past the last part, and the final entry is a header with no payload.
  for (const Bytes& bad : {too_long, Bytes(good.begin(), good.begin() + 7), changed(0, 0xF0),
                           changed(1, 0), changed(1, 6), changed(7, 0), changed(6, 1),
                           changed(7, 6), Bytes(good.begin(), good.begin() + 8)})
    EXPECT_FALSE(coop_frame_decode(bad)) << bad.size();
  // Index 4 of 5 is the highest part a frame can have, so the limits above are not too tight.
  Bytes fifth = changed(7, 5);
  fifth[6] = 4;
  EXPECT_TRUE(coop_frame_decode(fifth));
}

// The payload holds the low byte of the frame number and then the index, so a test can tell from
// the shown bytes which frame it got and in what order the parts were joined.
CoopFramePart part_of(std::uint32_t number, std::uint8_t index = 0, std::uint8_t count = 1) {
  return CoopFramePart{3, number, index, count, Bytes{static_cast<std::uint8_t>(number), index}};
}

TEST(CoopFloorFrames, PlaysBackThreeFramesBehindAndCatchesUp) {
  CoopFramePlayback playback(3);
  EXPECT_FALSE(playback.step());
  // Frames 10 to 13 give a lag of exactly 3, which equals the delay and does not yet exceed it.
  for (std::uint32_t n = 10; n <= 13; ++n) playback.receive(part_of(n));
  // Holding with a lag of 3: frame 10 is shown, again and again.
  for (int i = 0; i < 3; ++i) {
    auto shown = playback.step();
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)[0], 10);
    EXPECT_EQ(*playback.cursor(), 10u);
  }
  // The lag is now 14 - 10 = 4. Once moving, the cursor does not stop when the lag falls back to
  // 3, but runs on to the newest frame.
  playback.receive(part_of(14));  // the lag passes the delay: the cursor moves
  EXPECT_EQ((*playback.step())[0], 11);
  EXPECT_EQ((*playback.step())[0], 12);  // holding has ended: one a step
  EXPECT_EQ((*playback.step())[0], 13);
  EXPECT_EQ((*playback.step())[0], 14);
  EXPECT_EQ((*playback.step())[0], 14) << "at the newest it holds and shows it again";
  playback.receive(part_of(9));  // below the cursor
  // Frame 14 is what remains: the late frame 9 was not stored, and those already passed have been
  // dropped.
  EXPECT_EQ(playback.kept(), 1u);
}

TEST(CoopFloorFrames, JumpsOnALongLagAndKeepsAtMost64Frames) {
  CoopFramePlayback playback(3);
  playback.receive(part_of(100));
  EXPECT_EQ((*playback.step())[0], 100);
  // The cursor jumps to 136 - 3 = 133. That frame has not arrived, so the last one shown is given
  // again while the cursor already waits at 133.
  playback.receive(part_of(136));  // lag 36 passes 3 + 32
  EXPECT_EQ((*playback.step())[0], 100) << "frame 133 is not here";
  EXPECT_EQ(*playback.cursor(), 133u);

  // The lag here reaches at most 64, below the delay of 100, so the limit on stored frames is
  // tested without a jump.
  CoopFramePlayback full(100);  // a delay that never jumps here
  for (std::uint32_t n = 0; n < 65; ++n) full.receive(part_of(n));
  EXPECT_EQ(full.kept(), 64u);
  EXPECT_EQ((*full.step())[0], 1) << "frame 0 was dropped";
}

TEST(CoopFloorFrames, ShowsOnlyWholeFramesThroughSeededLossAndReordering) {
  std::mt19937 random(57);
  std::vector<CoopFramePart> sent;
  for (std::uint32_t n = 1; n <= 200; ++n)
    for (std::uint8_t i = 0; i < 3; ++i) sent.push_back(part_of(n, i, 3));
  CoopFramePlayback playback(3);
  std::uint32_t last = 0;
  std::size_t shown = 0;
  // Six parts are two frames, so frames arrive faster than the usual one a step and playback has
  // to catch up as well as cope with gaps.
  for (std::size_t at = 0; at < sent.size(); at += 6) {
    std::vector<CoopFramePart> batch(sent.begin() + at,
                                     sent.begin() + std::min(at + 6, sent.size()));
    // Shuffling within a batch mixes the parts of two neighbouring frames, so parts must be sorted
    // by number as well as by index.
    std::shuffle(batch.begin(), batch.end(), random);
    for (const CoopFramePart& p : batch) {
      if (random() % 10 == 0) continue;  // lost
      playback.receive(p);
      // A part that comes twice must not count as two of the three its frame needs.
      if (random() % 10 == 0) playback.receive(p);  // duplicated
    }
    auto frame = playback.step();
    if (!frame) continue;
    ASSERT_EQ(frame->size(), 6u) << "whole frames only";
    // Numbers stop at 200, so the low byte is the whole number and the comparison with the last
    // one shown does not wrap.
    const std::uint32_t number = (*frame)[0];
    EXPECT_EQ(*frame, (Bytes{std::uint8_t(number), 0, std::uint8_t(number), 1,
                             std::uint8_t(number), 2}));
    EXPECT_GE(number, last) << "never back in time";
    last = number;
    ++shown;
  }
  // There are 100 steps, so more than half must show a frame; a playback that showed nothing would
  // otherwise pass.
  EXPECT_GT(shown, 50u);
  EXPECT_GT(last, 150u);
}

TEST(CoopFloorFrames, ReadsWhatItWrites) {
  CoopFrame frame;
  frame.actors = {creature(0), creature(7), creature(127)};
  frame.effects = {effect(0), effect(47)};
  const Bytes payload = coop_frame_payload(frame);
  // One count byte, 28 bytes for each creature and 30 for each effect: 1 + 84 + 60 = 145.
  EXPECT_EQ(payload.size(), 1 + 3 * 28 + 2 * 30u);
  EXPECT_EQ(coop_frame_read(payload, any_health()), frame);
  EXPECT_EQ(coop_frame_read(coop_frame_payload({}), any_health()), CoopFrame{});

  CoopFrame full;
  for (std::uint8_t s = 0; s < 128; ++s) full.actors.push_back(creature(s));
  for (std::uint8_t s = 0; s < 48; ++s) full.effects.push_back(effect(s));
  const Bytes big = coop_frame_payload(full);
  // With every slot filled this is 1 + 128 * 28 + 48 * 30 = 5025 bytes, which needs five parts,
  // the most a frame may have.
  EXPECT_EQ(big.size(), 5025u);
  EXPECT_EQ(coop_frame_encode(1, 1, big).size(), 5u);
}

TEST(CoopFloorFrames, RefusesAFrameWithAnyValueTheGameDoesNotHandle) {
  using ActorChange = void (*)(CoopFrameActor&);
  using EffectChange = void (*)(CoopFrameEffect&);
  // Each change goes just past a limit where there is one: definition 12 after 11, cell 100 after
  // 99, phase 4097 after 4096, health 501 over the table's 500.
  const std::vector<ActorChange> actors = {
      [](CoopFrameActor& a) { a.slot = 128; },
      [](CoopFrameActor& a) { a.slot = 0; },  // repeats the slot before it
      [](CoopFrameActor& a) { a.definition = 12; },
      [](CoopFrameActor& a) { a.cell_x = 100; },
      [](CoopFrameActor& a) { a.cell_z = 100; },
      [](CoopFrameActor& a) { a.position[0] = 200000; },
      [](CoopFrameActor& a) { a.position[2] = -1; },
      [](CoopFrameActor& a) { a.action = 7; },
      [](CoopFrameActor& a) { a.action = 128; },
      [](CoopFrameActor& a) { a.phase = 4097; },
      [](CoopFrameActor& a) { a.health = 501; },
  };
  for (std::size_t i = 0; i < actors.size(); ++i) {
    CoopFrame frame;
    frame.actors = {creature(0), creature(5)};
    // The second entry is the one changed, so a repeated slot has an earlier entry to clash with
    // and a good first entry does not carry the frame through.
    actors[i](frame.actors[1]);
    EXPECT_FALSE(coop_frame_read(coop_frame_payload(frame), any_health())) << "actor case " << i;
  }
  const std::vector<EffectChange> effects = {
      [](CoopFrameEffect& e) { e.slot = 48; },
      [](CoopFrameEffect& e) { e.slot = 2; },  // repeats the slot before it
      [](CoopFrameEffect& e) { e.kind = 25; },
      [](CoopFrameEffect& e) { e.kind = 255; },
  };
  for (std::size_t i = 0; i < effects.size(); ++i) {
    CoopFrame frame;
    frame.effects = {effect(2), effect(9)};
    effects[i](frame.effects[1]);
    EXPECT_FALSE(coop_frame_read(coop_frame_payload(frame), any_health())) << "effect case " << i;
    // The frame has no creatures, so the effects start right after the count byte and can also be
    // given to the reader that takes effects alone.
    const Bytes payload = coop_frame_payload(frame);
    EXPECT_FALSE(coop_frame_read_effects(Bytes(payload.begin() + 1, payload.end())));
  }
  // Sizes: no count byte; a count the bytes cannot hold; a torn effect entry.
  CoopFrame one;
  one.actors = {creature(1)};
  Bytes torn = coop_frame_payload(one);
  torn.push_back(0);
  // A lone 1 promises a creature that is not there. In the 29 zero bytes the count is 0 and the 28
  // left over do not make a whole effect of 30.
  for (const Bytes& bad : {Bytes{}, Bytes{1}, Bytes(29, 0), torn})
    EXPECT_FALSE(coop_frame_read(bad, any_health())) << bad.size();
  // One zero byte is a frame with no creatures and no effects, which is valid, unlike no bytes at
  // all.
  EXPECT_TRUE(coop_frame_read(Bytes(1, 0), any_health()));
}

// Stands in for the game's occupancy grid, so the changes made to each cell can be counted; it is
// indexed by x and then z.
struct Cells {
  int grid[100][100] = {};
};
// Matches the callback that coop_frame_put_actors takes, with the grid passed through the untyped
// context pointer.
void count_cell(int x, int z, int delta, void* context) {
  static_cast<Cells*>(context)->grid[x][z] += delta;
}

TEST(CoopFloorFrames, PutsCreaturesInAndFreesTheCellOfOneThatDisappears) {
  std::vector<QvActor> actors(128);
  // With all slots free, the first frame has no old cells to release, so the counts below come
  // from its own creatures.
  for (QvActor& a : actors) a.slot_state = QV_ACTOR_SLOT_FREE;
  Cells cells;
  CoopFrame frame;
  frame.actors = {creature(4), creature(9)};
  frame.actors[1].cell_x = 11;
  coop_frame_put_actors(frame, actors, count_cell, &cells);
  EXPECT_EQ(actors[4].lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);
  EXPECT_EQ(actors[4].slot_state, 0);
  EXPECT_EQ(actors[9].position.vz, 41000);
  EXPECT_EQ(actors[9].rotation.vy, 2048);
  EXPECT_EQ(cells.grid[10][20], 1);
  EXPECT_EQ(cells.grid[11][20], 1);

  // Slot 9 is missing from this frame, which is how a creature's disappearance is told; slot 4
  // also moves one cell in z.
  frame.actors = {creature(4)};
  frame.actors[0].cell_z = 21;
  coop_frame_put_actors(frame, actors, count_cell, &cells);
  EXPECT_EQ(cells.grid[10][20], 0) << "slot 4 moved on";
  EXPECT_EQ(cells.grid[10][21], 1);
  EXPECT_EQ(cells.grid[11][20], 0) << "slot 9 left its cell";
  // Clearing the lifecycle takes the creature out of play while its record, cell included, stays
  // as it was.
  EXPECT_EQ(actors[9].lifecycle, 0);
  EXPECT_EQ(actors[9].cell_x, 11) << "nothing else of it changes";
}
}  // namespace
