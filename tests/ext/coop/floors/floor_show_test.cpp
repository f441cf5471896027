// tests/ext/coop/floors/floor_show_test.cpp: a runner's frames written into the local world (creatures in
// and out of their cells, effects this game cannot draw left out), refused frames, writes and
// captures that change nothing and are counted against the sending peer.
#include "port/ext/coop/floors/floor_show.h"

#include <gtest/gtest.h>

#include <cstring>

#include "port/ext/coop/floors/floor_capture.h"
#include "port/ext/coop/floors/floor_writes.h"
#include "port/ext/coop/wire/refusals.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t PEER = 0x42;

// Reads the low five bits of a cell, in a grid stored row by row along x. The tests expect 1 where
// one creature stands and 0 once it has gone.
int occupancy(int x, int z) { return map_collision_flag_grid[z * QV_MAP_GRID_SIZE + x] & 31; }

CoopFrameActor creature(std::uint8_t slot, std::uint8_t x) {
  CoopFrameActor a;
  a.slot = slot;
  a.definition = 1;
  a.action = QV_ACTOR_ACTION_WANDER;
  a.health = 50;
  a.cell_x = x, a.cell_z = 9;
  // Keeps the position in the middle of the cell: cell 4 gives 4 * 2000 + 1000 = 9000, and 19000
  // is the same sum for row 9. A test that changes cell_z has to change this as well.
  a.position = {x * 2000 + 1000, 0, 19000};
  return a;
}

CoopFrameEffect effect(std::uint8_t slot, std::uint8_t render_id, std::uint8_t clip) {
  CoopFrameEffect e;
  e.slot = slot;
  e.kind = QV_EFFECT_KIND_SCATTER_PROJECTILE;
  e.render_id = render_id;
  e.clip = clip;
  return e;
}

class CoopFloorShow : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    coop_refused_forget();
    for (QvActorDefinition& d : actor_state.definitions.entries) d.initial_health = 100;
    // The pool is global; with every slot free and every lifecycle 0, a creature found later must
    // have come from a frame.
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE, a.lifecycle = static_cast<QvActorLifecycle>(0);
    coop_floor_hide_effects();
    // Uses up any mark left by an earlier test, so that the first check for a shown frame speaks
    // of this test's frame.
    coop_floor_frame_shown_take();
  }
  void TearDown() override {
    coop_floor_hide_effects();
    coop_floor_writes_forget();
    coop_refused_forget();
    qvtest::leave_open_floor();
  }
};

TEST_F(CoopFloorShow, ShowsTheRunnersCreaturesAndTheEffectsItCanDraw) {
  CoopFrame frame;
  frame.actors = {creature(2, 4), creature(6, 20)};
  frame.effects = {effect(1, 3, 255), effect(7, 30, 0)};  // the second has no model here
  // An effect that cannot be drawn does not refuse the frame: it is accepted, and only slot 7
  // stays free.
  ASSERT_TRUE(coop_floor_show_frame(coop_frame_payload(frame)));
  EXPECT_TRUE(coop_floor_frame_shown_take());
  EXPECT_EQ(actor_state.actors[2].lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);
  EXPECT_EQ(occupancy(4, 9), 1);
  EXPECT_EQ(occupancy(20, 9), 1);
  EXPECT_EQ(effect_shown_records[1].render_id.value, 3);
  EXPECT_EQ(effect_shown_records[7].type, QV_EFFECT_SLOT_FREE);

  // A frame is the whole picture, not a change to the last one: creature 6 and effect 1 are
  // missing from it, so both must go, and the creature's cell with them.
  frame.actors = {creature(2, 4)};
  frame.effects = {};
  ASSERT_TRUE(coop_floor_show_frame(coop_frame_payload(frame)));
  EXPECT_EQ(actor_state.actors[6].lifecycle, 0) << "gone from the frames";
  EXPECT_EQ(occupancy(20, 9), 0) << "its cell is free";
  EXPECT_EQ(occupancy(4, 9), 1);
  EXPECT_EQ(effect_shown_records[1].type, QV_EFFECT_SLOT_FREE);

  // A refused frame changes nothing and counts against the runner's peer.
  CoopFrame bad;
  // The creature is one that could be shown; the effect in slot 48 is what spoils the frame. Slot
  // 3 and cell 40 staying empty shows that nothing is written before the whole frame has been
  // checked.
  bad.actors = {creature(3, 40)};
  bad.effects = {effect(48, 3, 255)};
  CoopFramePlayback playback;
  // The parts themselves are well formed and are taken in; the payload is judged only when the
  // playback steps, and that is where the refusal is counted.
  for (const Bytes& part : coop_frame_encode(1, 1, coop_frame_payload(bad)))
    EXPECT_TRUE(coop_floor_frame_in(PEER, part, 1, playback));
  EXPECT_FALSE(coop_floor_frame_step(PEER, playback));
  EXPECT_EQ(actor_state.actors[3].lifecycle, 0);
  EXPECT_EQ(occupancy(40, 9), 0);
  EXPECT_EQ(coop_refused_count(CoopRefusal::Frame), 1u);
  // A malformed part, by contrast, is refused and counted as it comes in, which brings the count
  // to 2.
  EXPECT_FALSE(coop_floor_frame_in(PEER, Bytes{0xF1, 1, 0, 0, 0, 0, 0, 1}, 1, playback));
  EXPECT_EQ(coop_refused_count(CoopRefusal::Frame), 2u);
  // A part of another floor is dropped without a word.
  EXPECT_TRUE(coop_floor_frame_in(PEER, coop_frame_encode(2, 9, Bytes{0})[0], 1, playback));
  EXPECT_EQ(playback.kept(), 1u);
}

TEST_F(CoopFloorShow, TheRunnersFrameShowsTheSameFloorElsewhere) {
  for (QvEffectRecord& r : effect_state.records) r.type = QV_EFFECT_SLOT_FREE;
  CoopFrame made;
  made.actors = {creature(9, 30), creature(70, 60)};
  made.effects = {effect(3, 5, 255)};
  ASSERT_TRUE(coop_floor_show_frame(coop_frame_payload(made)));
  // The runner's frame is built from the game's own effect records, not from the shown ones, so
  // the shown effect is copied across before the frame is made.
  std::memcpy(effect_state.records, effect_shown_records, sizeof effect_shown_records);
  effect_sources[3] = QvEffectSource::Actor;  // cast by a creature
  const Bytes frame = coop_floor_frame();
  // Compared byte for byte: showing a frame and capturing it again must lose nothing.
  EXPECT_EQ(frame, coop_frame_payload(made));
  effect_sources[3] = QvEffectSource::Player;  // the player's own effects travel in its pose instead
  made.effects.clear();
  // Only the source of effect 3 has changed, so the same creatures must come out with no effect.
  EXPECT_EQ(coop_floor_frame(), coop_frame_payload(made));
  effect_sources[3] = QvEffectSource::Other;
}

TEST_F(CoopFloorShow, RemotePlayersEffectsAndTheLocalPlayersOwn) {
  for (QvEffectRecord& r : effect_state.records) r.type = QV_EFFECT_SLOT_FREE;
  effect_state.records[4].type = QV_EFFECT_COLLISION_TARGET_ACTORS;
  effect_state.records[4].kind = QV_MAGIC_FIRE_BALL;
  effect_state.records[4].render_id = QvEffectRenderId{2};
  effect_state.records[4].animation_clip = static_cast<QvAnimationClip>(255);
  effect_sources[4] = QvEffectSource::Player;
  const Bytes mine = coop_floor_player_effects(100);
  // One effect takes 30 bytes, so a limit of 29 leaves no room for it and the result is empty, not
  // cut short.
  ASSERT_EQ(mine.size(), 30u);
  EXPECT_TRUE(coop_floor_player_effects(29).empty()) << "an entry that does not fit is left out";
  ASSERT_TRUE(coop_floor_show_player_effects(1, mine));
  EXPECT_EQ(effect_player_shown_records[1][4].kind, QV_MAGIC_FIRE_BALL);
  // One byte short, the list is refused, and the effect shown for this player a moment ago is
  // cleared as well.
  EXPECT_FALSE(coop_floor_show_player_effects(1, Bytes(mine.begin(), mine.end() - 1)));
  EXPECT_EQ(effect_player_shown_records[1][4].type, QV_EFFECT_SLOT_FREE) << "a refused tail frees all";
  // The same bytes were accepted for player 1; here it is the player number 3 that is refused.
  EXPECT_FALSE(coop_floor_show_player_effects(3, mine));
  // The sources are global and SetUp does not set them, so the slot is put back by hand.
  effect_sources[4] = QvEffectSource::Other;
  coop_floor_hide_player_effects(1);
}

TEST_F(CoopFloorShow, RefusedWritesAndCapturesAreCountedAgainstTheirPeer) {
  // Keeps what these calls print out of the test output; the text is dropped unchecked.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(coop_floor_writes_in(PEER, Bytes{2, 44}));
  EXPECT_TRUE(coop_floor_writes_in(PEER, Bytes{2, 44, 0, 0, 0}));
  // Still 1 after the accepted message: only the two-byte one was counted.
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorWrites), 1u);
  // One byte short of a full capture. It is counted under its own kind of refusal, apart from the
  // writes.
  EXPECT_FALSE(coop_floor_capture_in(PEER, Bytes(COOP_CAPTURE_BYTES - 1, 0)));
  EXPECT_EQ(coop_refused_count(CoopRefusal::FloorState), 1u);
  testing::internal::GetCapturedStdout();
}
}  // namespace
