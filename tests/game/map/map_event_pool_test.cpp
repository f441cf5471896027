// tests/game/map/map_event_pool_test.cpp: talking characters: loading, dialogue stages, page delays,
// wandering, looping, the ambient-script timer and the geometric queries.
#include "src/game/map/map_event_pool.h"

#include <cstring>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/host.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_script.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"
#include "tests/support/chunk_builder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/scene_models.h"
#include "tests/support/world_builder.h"

namespace {
// Encodes character placements as raw bytes, loads them into the shared event pool and checks how
// the slots behave afterwards. A Placement becomes bytes in placements, load hands them to
// map_event_pool_load, and the tests then read or edit slots through event before stepping
// map_event_pool_update or calling a query directly. The pool, the grids, the player state and the
// random generator are globals, so the fixture resets them before each test. Tests that count
// updates also reset the event timers first, so that the count starts from a known point.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The defaults describe one valid character, so a test names just the fields it cares about and {}
// is a complete placement. With cells of 2000 units, column 20 plus offset 1000 gives x = 41000,
// and row 10 plus offset 1000 gives z = 21000; many expectations below use these two numbers.
struct Placement {
  std::uint8_t state = QV_MAP_EVENT_ACTIVE, character = 2, model = 0, row = 10, column = 20;
  std::uint8_t pages[5] = {3, 2, 0, 0, 0};
  std::uint8_t stage_limit = 2, behavior = QV_MAP_EVENT_BEHAVIOR_SHOP;
  std::int16_t offset_z = 1000, offset_x = 1000, yaw = 0;
  std::uint16_t radius = 400;
};

// Writes 24-byte records back to back. Each record starts out zero-filled, so bytes 11, 22 and 23,
// which nothing sets, stay zero.
std::string placements(const std::vector<Placement>& list) {
  std::string out;
  for (const Placement& p : list) {
    std::string r(24, '\0');
    r[0] = static_cast<char>(p.state);
    r[1] = static_cast<char>(p.character);
    r[2] = static_cast<char>(p.model);
    r[3] = static_cast<char>(p.row);
    r[4] = static_cast<char>(p.column);
    for (int i = 0; i < 5; ++i) r[5 + i] = static_cast<char>(p.pages[i]);
    r[10] = static_cast<char>(p.stage_limit);
    // A marker with no Placement field behind it; it turns up again as unknown_0d, which shows
    // that the loader carries this byte through.
    r[12] = 9;
    r[13] = static_cast<char>(p.behavior);
    // The z offset is stored before the x offset. The cast to unsigned keeps the bit pattern of a
    // negative value before it is split into two bytes.
    r.replace(14, 2, qvtest::le16(static_cast<std::uint16_t>(p.offset_z)));
    r.replace(16, 2, qvtest::le16(static_cast<std::uint16_t>(p.offset_x)));
    r.replace(18, 2, qvtest::le16(static_cast<std::uint16_t>(p.yaw)));
    r.replace(20, 2, qvtest::le16(p.radius));
    out += r;
  }
  // The list ends with one 0xFF byte where the next state would stand. An empty list is therefore
  // a one-byte chunk, and loading it frees the pool.
  return out + "\xFF";
}

void load(const std::vector<Placement>& list) {
  const std::string chunk = placements(list);
  map_event_pool_load(bytes(chunk), chunk.size());
}

// The low five bits of the flag cell hold the occupancy count, so the mask drops the other bits
// before comparing.
int occupancy(int x, int z) { return map_collision_flag_grid[x + z * 100] & 0x1F; }

class MapEvents : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    map_events_reset_module_state();
    map_scripts_reset_module_state();
    effect_pool_reset_module_state();
    // Floor 1 leaves a character at stage 1 when stages are refreshed, so freshly loaded events
    // keep their first stage and page.
    player_state.progress_state.highest_floor = static_cast<QvFloorId>(1);
    for (QvNotificationId& id : game_graphics_runtime.notification_message_ids) id = QV_NOTIFICATION_NONE;
    game_graphics_runtime.notification_state.control = {};
    qv::random_seed(4321);
  }
  static QvMapEvent& event(int slot) { return map_runtime_state.events[slot]; }
};

TEST_F(MapEvents, PlacementsFillSlotsAndTakeTheirCells) {
  // Grids are indexed column + row * 100. Height 5 becomes y = -500 below: 100 units per step,
  // with up being negative.
  map_floor_height_grid[20 + 10 * 100] = 5;
  load({{}, {.row = 30, .column = 40}, {.state = QV_MAP_EVENT_INACTIVE, .row = 31, .column = 41}});
  const QvMapEvent& e = event(0);
  EXPECT_EQ(e.state, QV_MAP_EVENT_ACTIVE);
  EXPECT_EQ(e.character_id, 2);
  EXPECT_EQ(e.dialogue_pages.last_page[1], 2);
  EXPECT_EQ(e.dialogue.stage_limit, 2);
  EXPECT_EQ(e.dialogue.stage, 1);
  EXPECT_EQ(e.dialogue.page, 1);
  EXPECT_EQ(e.unknown_0d, 9);
  EXPECT_EQ(e.reference_position.vx, 41000);
  EXPECT_EQ(e.reference_position.vz, 21000);
  EXPECT_EQ(e.reference_position.vy, -500);
  EXPECT_EQ(e.home_x, 41000);
  EXPECT_EQ(e.cell_x, 20);
  EXPECT_EQ(e.cell_z, 10);
  EXPECT_EQ(e.radius, 400);
  // Every decoded event takes its cell, inactive ones too; the rest are free.
  EXPECT_GT(occupancy(41, 31), 0);
  for (int slot = 3; slot < QV_MAP_EVENT_COUNT; ++slot) EXPECT_EQ(event(slot).state, QV_MAP_EVENT_FREE);

  // Loading replaces the whole pool: the three events from the first load must not survive an
  // empty list.
  load({});
  for (int slot = 0; slot < QV_MAP_EVENT_COUNT; ++slot) EXPECT_EQ(event(slot).state, QV_MAP_EVENT_FREE);
}

TEST_F(MapEvents, TheSyntheticWorldHasATalkingCharacter) {
  const std::string chunk = qvtest::world_event_placements();
  map_event_pool_load(bytes(chunk), chunk.size());
  EXPECT_EQ(event(0).state, QV_MAP_EVENT_ACTIVE);
  EXPECT_EQ(event(0).cell_x, qvtest::WORLD_EVENT_X);
  EXPECT_EQ(event(0).dialogue.stage_limit, 2);
  EXPECT_EQ(event(1).state, QV_MAP_EVENT_FREE);
}

TEST_F(MapEvents, BadPlacementsStopTheProgram) {
  // State 2 is refused even though the rest of the record is valid.
  const std::string bad_state = placements({{.state = 2}});
  EXPECT_DEATH(map_event_pool_load(bytes(bad_state), bad_state.size()), "Invalid map event placements.");
  // Ten bytes cut the first record short and also lose the terminator, so the loader has to notice
  // the end from the size it is given.
  const std::string truncated = placements({{}}).substr(0, 10);
  EXPECT_DEATH(map_event_pool_load(bytes(truncated), truncated.size()), "Invalid map event placements.");
}

TEST_F(MapEvents, StageFollowsTheDeepestFloorUpToItsLimit) {
  struct Case {
    int highest, stage_before, expected_stage;
  };
  // Floor 2 raises stage 1 to 2; floor 5 would go further but stops at the limit of 3; floor 1
  // changes nothing; and stage 3 is not lowered when the deepest floor is only 1.
  const Case cases[] = {{2, 1, 2}, {5, 1, 3}, {1, 1, 1}, {1, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "highest " << c.highest << " stage " << c.stage_before);
    QvMapEvent e{};
    // In order: stage limit, stage, page and page delay. Page 4 and delay 9 are values that a
    // reset to 1 and 0 would visibly change.
    e.dialogue = {3, static_cast<std::uint8_t>(c.stage_before), 4, 9};
    player_state.progress_state.highest_floor = static_cast<QvFloorId>(c.highest);
    map_event_refresh_dialogue_stage(&e);
    EXPECT_EQ(e.dialogue.stage, c.expected_stage);
    const bool changed = c.expected_stage != c.stage_before;
    EXPECT_EQ(e.dialogue.page, changed ? 1 : 4);
    EXPECT_EQ(e.dialogue.page_delay, changed ? 0 : 9);
    // A second refresh with the same floor must change nothing, or a character would lose its page
    // each time the stage is looked at.
    const QvDialogueState once = e.dialogue;
    map_event_refresh_dialogue_stage(&e);
    EXPECT_EQ(std::memcmp(&once, &e.dialogue, sizeof once), 0);
  }
}

TEST_F(MapEvents, PagesAdvanceEveryFourthUpdateWhenTheDelayRunsOut) {
  load({{}, {.column = 30}, {.column = 40}});
  map_event_timers_reset();
  event(0).dialogue.page_delay = 2;
  event(1).dialogue = {2, 1, 3, 1};  // already on the last page
  event(2).dialogue.page_delay = 1;
  map_event_in_conversation = &event(2);
  int updates = 0;
  // The bound of 100 keeps a delay that never runs out from hanging the test; it would fail the
  // count below instead.
  while (event(0).dialogue.page_delay != 0 && updates < 100) {
    map_event_pool_update();
    ++updates;
  }
  // Counted only where the gate is 0: after 4 and 8 updates.
  EXPECT_EQ(updates, 8);
  EXPECT_EQ(event(0).dialogue.page, 2);
  EXPECT_EQ(event(1).dialogue.page, 3);
  EXPECT_EQ(event(1).dialogue.page_delay, 0);
  EXPECT_EQ(event(2).dialogue.page_delay, 1);  // the one in conversation is left alone
  EXPECT_EQ(event(2).dialogue.page, 1);
}

TEST_F(MapEvents, WanderersStepTurnAndChooseNewHeadingsAtWalls) {
  load({{.row = 10, .column = 20, .behavior = QV_MAP_EVENT_BEHAVIOR_WANDER, .offset_z = 1000}});
  QvMapEvent& e = event(0);
  map_event_pool_update();
  EXPECT_EQ(e.reference_position.vz, 21000 - 40);  // yaw 0 walks toward -z, 20 / 2048 of a turn's unit
  EXPECT_EQ(e.animation_phase, 110);

  // A wall ahead: a new heading is drawn, then kept while the turn is under way.
  map_collision_grid[20 + 9 * 100] = QV_MAP_CELL_BLOCKED;
  // 20030 - 40 = 19990, which is in row 9, where the wall stands, while 20030 itself is still in
  // row 10.
  e.reference_position.vz = 20000 + 30;  // the next step lands in the wall's cell
  e.cell_z = 10;
  // The same seed is set twice: once to work out the heading the update should draw, and again so
  // that the update draws that very number.
  qv::random_seed(77);
  const std::int16_t expected = static_cast<std::int16_t>(qv::random_next() >> 3);
  qv::random_seed(77);
  map_event_pool_update();
  EXPECT_EQ(e.rotation_target, expected);
  EXPECT_EQ(e.collision_turn_pending, QV_MAP_EVENT_COLLISION_TURN_PENDING);
  const std::uint32_t draws_before = qv::random_peek();
  // If the drawn heading is already reached there is no turn left to observe, so the check that no
  // further number is drawn applies only while the turn is pending.
  if (e.rotation.vy != e.rotation_target) {
    map_event_pool_update();
    if (e.collision_turn_pending == QV_MAP_EVENT_COLLISION_TURN_PENDING) {
      EXPECT_EQ(e.rotation_target, expected);
      EXPECT_EQ(qv::random_peek(), draws_before);
    }
  }
  // The occupancy follows the event: exactly one count in its cell, none left behind.
  EXPECT_EQ(occupancy(e.cell_x, e.cell_z), 1);
}

TEST_F(MapEvents, LoopingCharactersCycleTheirPhase) {
  load({{.behavior = QV_MAP_EVENT_BEHAVIOR_ANIMATION_LOOP}});
  // The phase wraps at 4096: 4000 + 200 = 4200, which leaves 104.
  event(0).animation_phase = 4000;
  map_event_pool_update();
  EXPECT_EQ(event(0).animation_phase, 104);
  EXPECT_EQ(event(0).reference_position.vz, 21000);
}

TEST_F(MapEvents, AmbientScriptRunsEveryEleventhUpdate) {
  // The floor-3 healing spot restores the player each time the ambient script runs, with its
  // twenty-frame colour flash.
  qvtest::reset_host_state();
  ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
  qvtest::FakeClock fake;
  qv::host.clock_start = fake.now();
  qvtest::FrameRecorder recorder;
  const qvtest::SceneModels models;
  player_state.progress_state.current_floor = static_cast<QvFloorId>(3);
  // This cell on floor 3 is the healing spot. The vitals below start with 50 as the full hit
  // points and 1 as the current ones, so a run of the script shows as a jump from 1 to 50.
  player_state.motion_state.map_cell = {64, 16};
  player_state.vitals = {50, 1, 20, 1};
  map_event_timers_reset();
  for (int i = 0; i < 10; ++i) map_event_pool_update();
  EXPECT_EQ(player_state.vitals.current_hp, 1);
  map_event_pool_update();
  EXPECT_EQ(player_state.vitals.current_hp, 50);
  EXPECT_EQ(effect_state.magic.entries[QV_MAGIC_RESIST_FIRE].learned, QV_MAGIC_LEARNED);
  EXPECT_EQ(effect_state.magic.entries[QV_MAGIC_BLESS].learned, QV_MAGIC_LEARNED);
  EXPECT_EQ(game_graphics_runtime.notification_message_ids[0], 1);

  // Hit points are lowered again to show that the timer starts over after a run: ten more updates
  // do nothing and the eleventh heals.
  player_state.vitals.current_hp = 1;
  for (int i = 0; i < 10; ++i) map_event_pool_update();
  EXPECT_EQ(player_state.vitals.current_hp, 1);
  map_event_pool_update();
  EXPECT_EQ(player_state.vitals.current_hp, 50);
  EXPECT_EQ(game_graphics_runtime.notification_message_ids[1], 255);  // the spells are told once
  // Two runs of the script with twenty flash frames each.
  EXPECT_EQ(recorder.frames().size(), 40u);
  qvtest::reset_host_state();
  SDL_Quit();
}

TEST_F(MapEvents, DistanceOverlapAndConeQueries) {
  load({{.column = 20, .offset_x = 1000}, {.state = QV_MAP_EVENT_INACTIVE, .column = 21}, {.column = 22}});
  QvMapEvent& e = event(0);  // at (41000, 21000), radius 400
  // The offset (2400, 3200) has length 4000, exactly the range asked for; the tolerance allows for
  // an approximate root.
  EXPECT_NEAR(map_event_distance_to_point(&e, 41000 + 2400, 21000 + 3200, 4000), 4000, 16);
  // Each axis is within 600, but the real distance is about 707, so a box test alone would wrongly
  // accept the point.
  EXPECT_EQ(map_event_distance_to_point(&e, 41000 + 500, 21000 + 500, 600), -1);  // inside the box only
  // A far position is out of reach, not an overflow.
  e.reference_position.vx = 2147483646;
  // The difference, 2148532222, does not fit in a signed 32-bit integer.
  EXPECT_EQ(map_event_distance_to_point(&e, -1048576, 21000, 4000), -1);
  e.reference_position.vx = 41000;
  // The centres are 1100 apart. The query radius 800 alone would miss, but with the event's own
  // 400 the reach is 1200.
  EXPECT_EQ(map_event_pool_find_overlap(41000, 21000 + 1100, 800), 0);
  EXPECT_EQ(map_event_pool_find_overlap(43000, 21000, 100), -1);  // the inactive one is not found
  EXPECT_EQ(map_event_pool_find_overlap(45000, 21000, 100), 2);

  // From (43000, 27000) the two lie at angles 1839 and 2257, 209 either side of 2048.
  int distance = -1;
  const VECTOR origin{43000, 0, 27000, 0};
  EXPECT_EQ(map_event_pool_find_target_in_cone(origin, 2048, 8000, 341, &distance), &event(0));
  EXPECT_GT(distance, 0);
  // A half-width of 100 leaves out both characters, which are 209 off the aim. The distance is
  // then set to 0 and does not keep the value from the previous hit.
  EXPECT_EQ(map_event_pool_find_target_in_cone(origin, 2048, 8000, 100, &distance), nullptr);
  EXPECT_EQ(distance, 0);
  // Aiming at 2244 puts slot 2 only 13 off, while slot 0 is 405 off and outside the cone.
  EXPECT_EQ(map_event_pool_find_target_in_cone(origin, 2244, 8000, 341, &distance), &event(2));
  // Both characters are about 6325 away, so a range of 6000 misses them where 8000 reached them.
  EXPECT_EQ(map_event_pool_find_target_in_cone(origin, 2048, 6000, 341, &distance), nullptr);  // out of range
}
}  // namespace
