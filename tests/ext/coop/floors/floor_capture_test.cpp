// tests/ext/coop/floors/floor_capture_test.cpp: a floor captured and put back in one process, the captures
// refused whole (with the world left as it was), the receiver's own data kept, and the player's
// record kept across a reload without its animation cache.
#include "port/ext/coop/floors/floor_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/actor_builder.h"

namespace {
using namespace qv::ext;
using Bytes = std::vector<std::uint8_t>;
// Exercises a whole-floor snapshot by filling the game's global pools with one known creature,
// effect and event, capturing them to bytes and restoring those bytes over a changed world. The
// offsets here let tests edit single fields inside the capture: creature and event records are 80
// bytes apart, effects 120, objects 44, and occupancy is a byte per cell. The fixture must run
// before a capture, because validation compares the bytes with local state such as which events
// are in use. Restoring is all or nothing for bad values, but an effect that cannot be drawn is
// left out alone.
constexpr std::size_t ACTORS = 32, EFFECTS = 15136, SOURCES = 20896, EVENTS = 21136,
                      OBJECTS = 21780 + 2040, OCCUPANCY = 32196;

// The count sits in the low five bits of the cell's flags, so it can reach 31; the mask drops the
// other flags.
int occupancy(int x, int z) { return map_collision_flag_grid[z * QV_MAP_GRID_SIZE + x] & 31; }

class CoopFloorCapture : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    player_state.progress_state.current_floor = static_cast<QvFloorId>(2);
    player_state.motion_state.map_cell = {40, 30};  // z, x
    collision_adjust_cell_occupancy(30, 40, +1);
    // This is the ceiling for captured health: the creature's 200 passes, and the mangling test
    // checks restored creatures against the same 300.
    for (QvActorDefinition& d : actor_state.definitions.entries) d.initial_health = 300;
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
    QvActor& a = actor_state.actors[3];
    a.slot_state = QV_ACTOR_SLOT_DYNAMIC;
    a.lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
    a.definition_id = 2;
    a.action = QV_ACTOR_ACTION_PURSUE;
    a.health = 200;
    a.cell_x = 10, a.cell_z = 12;
    // 255 in both tile fields goes together; a capture with one of them set and the other still
    // 255 is refused.
    a.tile_x = a.tile_z = 255;
    a.position = {21000, -100, 25000, 0};
    a.death_drop_object_id = static_cast<QvObjectId>(7);
    // Writing cell_x and cell_z does not touch the grid, so the fixture counts the creature in its
    // cell by hand, as it did for the player above.
    collision_adjust_cell_occupancy(10, 12, +1);
    for (QvEffectRecord& e : effect_state.records) e.type = QV_EFFECT_SLOT_FREE;
    effect_state.records[5].type = QV_EFFECT_COLLISION_TARGET_PLAYER;
    effect_state.records[5].kind = QV_MAGIC_FIRE_BALL;
    effect_state.records[5].animation_clip = static_cast<QvAnimationClip>(255);  // a picture, no model
    effect_state.records[5].render_id = effect_state.records[5].base_render_id = QvEffectRenderId{4};
    effect_sources[5] = QvEffectSource::Actor;
    // State 255 marks an event as free. Events 2 and 3 later serve as the in-use and the free one
    // that a capture has to agree with.
    for (QvMapEvent& e : map_runtime_state.events) e.state = static_cast<QvMapEventState>(255);
    QvMapEvent& talker = map_runtime_state.events[2];
    talker.state = static_cast<QvMapEventState>(1);
    talker.character_id = static_cast<QvCharacterId>(4);
    talker.dialogue.stage = 1;
    talker.cell_x = 5, talker.cell_z = 6;
    // The reset comes first and the two marks after it, because a free object whose action is 0 is
    // refused by the capture check.
    for (QvMapObject& o : map_object_state.objects)
      o = {}, o.object_id = QV_MAP_OBJECT_FREE, o.action = QV_MAP_OBJECT_OP_NONE;
  }
  void TearDown() override {
    // The source marks are global, so the one set for effect 5 is wiped before another test sees
    // it.
    std::memset(effect_sources, 0, sizeof effect_sources);
    qvtest::leave_open_floor();
  }
};

TEST_F(CoopFloorCapture, PutsBackWhatItCapturedAndKeepsTheReceiversOwnData) {
  const Bytes capture = coop_floor_capture();
  ASSERT_EQ(capture.size(), COOP_CAPTURE_BYTES);
  // After the four-letter mark come the version, 2, and the floor, also 2 here. The refusal cases
  // below change these two bytes at offsets 4 and 5.
  EXPECT_EQ(std::memcmp(capture.data(), "QVFL\x02\x02", 6), 0);
  // The row is z and the column x, so the player at x 30, z 40 is at 40 * 100 + 30. Leaving the
  // player out lets the receiver add its own.
  EXPECT_EQ(capture[OCCUPANCY + 40 * 100 + 30], 0) << "the capturing player is not counted";
  EXPECT_EQ(capture[OCCUPANCY + 12 * 100 + 10], 1);

  // The world moves on.
  QvActor& a = actor_state.actors[3];
  // The grid is moved along with the cell field, so the restore has to undo both: one less at x 50
  // and one more at x 10.
  collision_adjust_cell_occupancy(10, 12, -1);
  a.cell_x = 50;
  a.health = 20;
  collision_adjust_cell_occupancy(50, 12, +1);
  effect_state.records[5].type = QV_EFFECT_SLOT_FREE;
  ASSERT_TRUE(coop_floor_restore(capture));
  EXPECT_EQ(a.cell_x, 10);
  EXPECT_EQ(a.health, 200);
  EXPECT_EQ(occupancy(10, 12), 1);
  EXPECT_EQ(occupancy(50, 12), 0);
  EXPECT_EQ(occupancy(30, 40), 1) << "the player is back in its cell";
  EXPECT_EQ(effect_state.records[5].kind, QV_MAGIC_FIRE_BALL);
  // Comparing a second capture byte for byte covers the captured fields that have no check of
  // their own above.
  EXPECT_EQ(coop_floor_capture(), capture) << "the round trip is whole";

  // An effect whose model this game has not loaded is left out, the rest goes in.
  Bytes undrawable = capture;
  // Offset 4 of an effect record is its clip. The fixture's 255 means a picture; 0 asks for a
  // model, which is not loaded here, so slot 5 ends up free while the call still succeeds.
  undrawable[EFFECTS + 5 * 120 + 4] = 0;  // a model's clip
  ASSERT_TRUE(coop_floor_restore(undrawable));
  EXPECT_EQ(effect_state.records[5].type, QV_EFFECT_SLOT_FREE);

  // This game's definitions, drops and characters differ from the capturer's: they stay.
  a.death_drop_object_id = static_cast<QvObjectId>(9);
  actor_state.definitions.entries[2].experience_reward = 77;
  map_runtime_state.events[2].character_id = static_cast<QvCharacterId>(8);
  ASSERT_TRUE(coop_floor_restore(capture));
  EXPECT_EQ(a.death_drop_object_id, 9);
  EXPECT_EQ(actor_state.definitions.entries[2].experience_reward, 77);
  EXPECT_EQ(map_runtime_state.events[2].character_id, 8);
}

TEST_F(CoopFloorCapture, RefusesABadCaptureWholeAndLeavesTheWorldAsItWas) {
  const Bytes good = coop_floor_capture();
  using Change = std::function<void(Bytes&)>;
  // The offset and value are captured by copy, since the returned function runs long after this
  // call has ended.
  const auto at = [](std::size_t offset, std::uint8_t value) -> Change {
    return [=](Bytes& b) { b[offset] = value; };
  };
  // Each entry breaks one rule in an otherwise good capture, so a failure points at that rule. For
  // the health case, a 2 in the high byte turns 200 into 712, past the definition's 300. For the
  // phase case, 0x11 in the high byte gives at least 4352. The event cases depend on the fixture,
  // where event 2 is in use and event 3 is free.
  const std::vector<std::pair<const char*, Change>> cases = {
      {"42199 bytes", [](Bytes& b) { b.pop_back(); }},
      {"another floor", at(5, 3)},
      {"another version", at(4, 1)},
      {"a size word", at(13, 0)},
      {"the last size word", at(28, 0x11)},
      {"event 3 in use while the local one is free", at(EVENTS + 3 * 80, 1)},
      {"event 2 freed while the local one is in use", at(EVENTS + 2 * 80, 255)},
      {"a creature definition past 11", at(ACTORS + 3 * 80 + 1, 12)},
      {"a free slot that lives", [](Bytes& b) { b[ACTORS + 4 * 80 + 6] = 1; }},
      {"a creature's cell past 99", at(ACTORS + 3 * 80 + offsetof(QvActor, cell_x), 100)},
      {"a creature's tile half set", at(ACTORS + 3 * 80 + offsetof(QvActor, tile_x), 3)},
      {"a creature's action not the game's", at(ACTORS + 3 * 80 + 8, 7)},
      {"a creature's phase past its run", at(ACTORS + 3 * 80 + offsetof(QvActor, animation_phase) + 1, 0x11)},
      {"a creature's health past its definition's",
       at(ACTORS + 3 * 80 + offsetof(QvActor, health) + 1, 2)},
      {"an effect type not the game's", at(EFFECTS + 5 * 120, 0x35)},
      {"an effect kind not the game's", at(EFFECTS + 5 * 120 + 1, 25)},
      {"an effect's parent past 47", at(EFFECTS + 5 * 120 + 80, 48)},
      {"a floor deformation past its segments",
       [](Bytes& b) { b[EFFECTS + 5 * 120 + 1] = 52, b[EFFECTS + 5 * 120 + 96] = 3, b[EFFECTS + 5 * 120 + 98] = 3; }},
      {"an effect source past 2", at(SOURCES + 5, 3)},
      {"an occupancy count past 31", at(OCCUPANCY + 77, 32)},
      {"a placed object past 159", [](Bytes& b) { b[OBJECTS] = 170, b[OBJECTS + 40] = 255; }},
      {"a free object with action 0", at(OBJECTS + 44 * 7 + 40, 0)},
  };
  for (const auto& [name, change] : cases) {
    Bytes bad = good;
    change(bad);
    // The good capture holds 200, so 111 surviving shows that a refused restore did not write the
    // creature before it found the bad value.
    actor_state.actors[3].health = 111;
    // The check and the restore are asked separately, because both have to refuse the same bytes.
    EXPECT_FALSE(coop_floor_capture_good(bad)) << name;
    EXPECT_FALSE(coop_floor_restore(bad)) << name;
    EXPECT_EQ(actor_state.actors[3].health, 111) << name;
  }
}

// Mangled captures from a fixed seed: no fault, and what is put in holds only values the game
// handles.
TEST_F(CoopFloorCapture, MangledCapturesPutInOnlyWhatTheGameHandles) {
  const Bytes good = coop_floor_capture();
  // The fixed seed makes a failing round repeat exactly.
  std::mt19937 random(5702);
  int taken = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes bad = good;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
      // Mostly where the creatures, effects and events lie, where a fault would do harm.
      const std::size_t at = random() % 2 ? ACTORS + random() % (OBJECTS - ACTORS) : random() % bad.size();
      bad[at] = static_cast<std::uint8_t>(random());
    }
    // About one round in fifty is also cut short; the remainder is below the current size, so the
    // result is always shorter than a full capture.
    if (random() % 50 == 0) bad.resize(random() % bad.size());
    // A refusal is a fine outcome here; the checks below concern what was let in.
    if (!coop_floor_restore(bad)) continue;
    ++taken;
    for (const QvActor& a : actor_state.actors) {
      // The definition is checked before the free-slot test, so it must be in range even for slots
      // not in use.
      EXPECT_LE(a.definition_id, 11);
      if (a.slot_state == QV_ACTOR_SLOT_FREE) continue;
      EXPECT_LT(a.cell_x, 100);
      EXPECT_LT(a.cell_z, 100);
      EXPECT_LE(a.health, 300);
    }
    for (const QvEffectRecord& e : effect_state.records)
      if (e.type != QV_EFFECT_SLOT_FREE) EXPECT_LT(e.parent_effect_index, 48);
    // Puts the known floor back, so edits taken in one round do not pile up or change which events
    // are in use for the next.
    ASSERT_TRUE(coop_floor_restore(good));
  }
  // Without this floor of 20 out of 400, a restore that refused everything would pass the test
  // unnoticed.
  EXPECT_GT(taken, 20) << "harmless changes still go in";
}

TEST(CoopPlayerKept, KeepsAllButTheWeaponCache) {
  QvPlayerState player{};
  player.experience = 1234;
  player.vitals.current_hp = 55;
  player.foot_height = -900;
  const CoopPlayerKept kept = coop_player_keep(player);
  player.experience = 0;
  player.vitals.current_hp = 0;
  // The pointer is only a non-null value and is not followed. It makes sure that putting the
  // player back clears the field, since a cache pointer from before a reload must not be used
  // after it.
  player.weapon_animation_cache = reinterpret_cast<QvAnimationCacheRecord*>(&player);
  coop_player_put_back(kept, player);
  EXPECT_EQ(player.experience, 1234);
  EXPECT_EQ(player.vitals.current_hp, 55);
  EXPECT_EQ(player.foot_height, -900);
  EXPECT_EQ(player.weapon_animation_cache, nullptr);
}
}  // namespace
