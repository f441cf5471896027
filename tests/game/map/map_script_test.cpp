// tests/game/map/map_script_test.cpp: the interact button over talking characters, containers, locks,
// pickups and signs, the exchanges, and the floors' action scripts.
#include "src/game/map/map_script.h"

#include <cstring>
#include <optional>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/ext/settings/settings_globals.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/resources/common_resources.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/session/frame_pacer.h"
#include "src/game/render/geometry_render.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/menus/menu_runtime.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/lib/memory_arena.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/language_folders.h"
#include "tests/support/map_object_builder.h"
#include "tests/support/scene_models.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace {
// The player stands here facing yaw 0; the probe point lies 1000 further along z.
constexpr std::int32_t PLAYER_X = 41000, PLAYER_Z = 21000;
constexpr std::int32_t REACH_X = PLAYER_X, REACH_Z = PLAYER_Z + 1000;

// SIGN and ODD_SIGN get the same definition in SetUp, so any difference in how they act comes from
// the id itself.
enum ObjectId : std::uint8_t { DOOR = 119, CHEST = 120, BOX = 121, GOLD = 39, SIGN = 130, ODD_SIGN = 132 };

// The helpers write objects and characters straight into the global pools, bypassing the loaders,
// and press() runs the dispatch directly. What a press does therefore depends on the slots, stock
// and flags a test has set beforehand.
class MapScripts : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    map_events_reset_module_state();
    map_scripts_reset_module_state();
    map_object_pool_reset_module_state();
    map_object_reset_module_state();
    // Runs after the module reset so that all slots read as free before a test places its own
    // objects.
    map_object_pool_clear();
    effect_pool_reset_module_state();
    play_picture_reset_module_state();
    std::memset(item_stock, 0, sizeof item_stock);
    for (QvNotificationId& id : game_graphics_runtime.notification_message_ids) id = QV_NOTIFICATION_NONE;
    game_graphics_runtime.notification_state.control = {};
    player_state.progress_state.highest_floor = static_cast<QvFloorId>(1);
    player_state.gold = 0;
    // Classic mode off and automatic keys on is the baseline under which carried keys open locks;
    // the lock test then varies classic mode alone.
    qv::classic_mode = false;
    qv::auto_use_keys = true;
    define(DOOR, QV_MAP_OBJECT_OP_HINGED_DOOR);
    define(CHEST, QV_MAP_OBJECT_OP_HINGED_CONTAINER);
    define(BOX, QV_MAP_OBJECT_OP_ITEM_CONTAINER);
    define(GOLD, QV_MAP_OBJECT_OP_GOLD_PICKUP);
    define(SIGN, QV_MAP_OBJECT_OP_SCREEN_IMAGE);
    define(ODD_SIGN, QV_MAP_OBJECT_OP_SCREEN_IMAGE);
  }
  // The setting is a global outside the fixture, so a test that switched it on must not leave it
  // on for the next one.
  void TearDown() override { qv::classic_mode = false; }

  static void define(std::uint8_t id, std::uint8_t behaviour) {
    // The collision radius is 0 and the interaction radius 200, so placed objects can be reached
    // but do not block.
    map_object_state.definitions.entries[id] = {
        static_cast<QvMapObjectOperation>(behaviour), 0, 0, 200, {0, 0}};
  }
  // An object in reach of the probe point (a hinged door is probed from in front of its edge).
  static QvMapObject& place(int slot, std::uint8_t id, QvMapObjectLink link) {
    QvMapObject& o = map_object_state.objects[slot];
    o = QvMapObject{};
    o.object_id = static_cast<QvObjectId>(id);
    const bool door = map_object_state.definitions.entries[id].behavior_type == QV_MAP_OBJECT_OP_HINGED_DOOR;
    // At yaw 0 a hinged door's edge lies one column to its right, so the door is set 2000 units to
    // the left. It stands in column 19 with its edge in column 20, where the probe point is.
    o.position = {REACH_X - (door ? 2000 : 0), 0, REACH_Z + (door ? 550 : 0), 0};
    o.cell_x = static_cast<std::uint16_t>(o.position.vx / 2000);
    o.cell_z = static_cast<std::uint16_t>(o.position.vz / 2000);
    o.link = link;
    o.action = QV_MAP_OBJECT_OP_NONE;
    return o;
  }
  // The third dialogue value is the page and the fourth its delay. The first stage's last page is
  // 3, so page 1 has pages to turn to.
  static QvMapEvent& talker(int slot, std::uint8_t character, QvDialogueState dialogue) {
    QvMapEvent& e = map_runtime_state.events[slot];
    e = QvMapEvent{};
    e.state = QV_MAP_EVENT_ACTIVE;
    e.character_id = static_cast<QvCharacterId>(character);
    e.behavior = QV_MAP_EVENT_BEHAVIOR_WANDER;
    e.dialogue_pages = {{3, 2, 0, 0, 0}};
    e.dialogue = dialogue;
    e.radius = 400;
    e.reference_position = {REACH_X + 3000 * slot, 0, REACH_Z, 0};  // only slot 0 is in reach
    return e;
  }
  // The zero rotation is the yaw 0 that the reach constants assume; turning the player here would
  // put the placed objects out of reach.
  static void press() {
    const VECTOR position{PLAYER_X, -1500, PLAYER_Z, 0};
    SVECTOR rotation{0, 0, 0, 0};
    map_interaction_dispatch(&position, &rotation);
  }
  static std::uint8_t& carried(int item) { return item_stock[QV_ITEM_STOCK_PLAYER][item]; }
  static std::uint8_t notification(int index) { return game_graphics_runtime.notification_message_ids[index]; }
};

TEST_F(MapScripts, TalkingShowsThePageUntilItsDelayHasRunOut) {
  QvMapEvent& e = talker(0, 2, {2, 1, 1, 0});
  press();
  EXPECT_STREQ(talk_image_path_template, "TALK/C02/T11021.TIM");
  EXPECT_EQ(e.dialogue.page_delay, 40);
  e.dialogue.page_delay = 1;  // a press while counting shows the page again without restarting it
  press();
  EXPECT_EQ(e.dialogue.page_delay, 1);

  // With the timers reset, the remaining delay of 1 runs out within four pool updates. The page
  // then turns from 1 to 2 and the conversation is released.
  map_event_timers_reset();
  for (int i = 0; i < 4; ++i) map_event_pool_update();
  EXPECT_EQ(e.dialogue.page, 2);
  EXPECT_EQ(map_event_in_conversation, nullptr);

  // A character without staged dialogue shows nothing.
  QvMapEvent& quiet = talker(0, 2, {0, 1, 1, 0});
  // A marker path is written first, so a press that shows nothing can be told from one that shows
  // the earlier page again.
  std::strcpy(talk_image_path_template, "TALK/C00/T00000.TIM");
  press();
  EXPECT_STREQ(talk_image_path_template, "TALK/C00/T00000.TIM");
  EXPECT_EQ(quiet.dialogue.page_delay, 0);
}

TEST_F(MapScripts, KeyOfTheDeadExchangeMovesTheOtherCharacterOn) {
  struct Case {
    std::uint8_t crosses, other_page;
    bool exchanged;
  };
  // The exchange needs both a gold cross and the other character on page 2; the last two cases
  // take away one condition each.
  const Case cases[] = {{1, 2, true}, {0, 2, false}, {1, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "crosses " << int(c.crosses) << " page " << int(c.other_page));
    std::memset(item_stock, 0, sizeof item_stock);
    carried(QV_ITEM_GOLD_CROSS) = c.crosses;
    QvMapEvent& trader = talker(0, QV_CHARACTER_KEY_OF_THE_DEAD_EXCHANGE, {1, 1, 1, 0});
    // Slot 2 stands 6000 units beyond reach, so any change to this character comes from the
    // exchange script. The delay of 7 makes its reset to 0 visible.
    QvMapEvent& other = talker(2, 5, {1, 1, c.other_page, 7});
    press();
    EXPECT_EQ(carried(QV_ITEM_KEY_OF_THE_DEAD), c.exchanged ? 1 : 0);
    if (c.exchanged) {
      EXPECT_EQ(carried(QV_ITEM_GOLD_CROSS), 0);
      EXPECT_STREQ(talk_image_path_template, "TALK/C03/T11033.TIM");
      EXPECT_EQ(other.dialogue.page, 4);
      EXPECT_EQ(other.dialogue.page_delay, 0);
      // The limits move together with the page: page 4 would lie past the last page of 3 that
      // talker() sets, so the exchange raises that to 7.
      EXPECT_EQ(other.dialogue.stage_limit, 5);
      EXPECT_EQ(other.dialogue_pages.last_page[0], 7);
      // The exchange shows its picture without starting the trader's page delay, unlike the
      // ordinary talk below.
      EXPECT_EQ(trader.dialogue.page_delay, 0);
    } else {
      EXPECT_EQ(other.dialogue.page, c.other_page);
      EXPECT_EQ(trader.dialogue.page_delay, 40);  // an ordinary talk instead
    }
  }
}

TEST_F(MapScripts, ContainersGiveTheirItemsOrTheirNotice) {
  QvMapObject& box =
      place(0, BOX, qvtest::map_link(5, 255, 0xFF07, 0, 0, 30));  // items 5 and 7 in bytes 0 and 2
  // At 99 the stock of item 7 is full, so this one item must be refused while item 5 is taken.
  carried(7) = 99;
  // The prompts draw their items from the menu resources and preview their models.
  qvtest::TempDir world;
  memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
  qvtest::use_menu_world(world.path(), qv::Language::Japanese);
  // Each prompt reads the pad once waiting for release, then takes the confirm press.
  qvtest::reset_host_state();
  // The box offers two items, so two confirm presses are scripted. The pad switches are reset
  // after setting the variable so that the script is picked up, and again after clearing it so
  // that it does not leak into later input.
  setenv("QV_TEST_INPUT", "1:confirm:1,4:confirm:1", 1);
  qv::pad_word_reset_switches();
  press();
  unsetenv("QV_TEST_INPUT");
  qv::pad_word_reset_switches();
  EXPECT_EQ(carried(5), 1);
  // A taken item leaves 255, the empty marker, in its byte, while a refused one stays in the box
  // for a later try.
  EXPECT_EQ(box.link.link_id, 255);
  EXPECT_EQ(box.link.spawn_sequence & 0xFF, 7);  // refused: the player carries 99
  EXPECT_EQ(notification(0), 16);

  // Clears bytes 2 and 3 as well, so with the first two already 255 the box is empty. Its notice
  // lands at index 1 because index 0 still holds the earlier one.
  box.link.spawn_sequence = 0xFFFF;
  press();
  EXPECT_EQ(notification(1), 30);  // empty: its default notice

  // A hinged container whose first item byte is empty gives its notice even with later items.
  map_object_pool_clear();
  // The first byte is 255 although two bytes still hold item 9. A hinged container looks at the
  // first byte alone here, so nothing is given.
  place(1, CHEST, qvtest::map_link(255, 255, 0x0909, 0, 0, 31));
  press();
  EXPECT_EQ(notification(2), 31);
  EXPECT_EQ(carried(9), 0);
  // Menu and item state is reset before the arena goes, so that these globals do not outlive the
  // memory set up for them.
  menu_runtime_reset_module_state();
  item_reset_module_state();
  qvtest::forget_language_folders();
  memory_destroy_arena(&memory_arena);
}

TEST_F(MapScripts, CarriedKeysOpenLocksButTheDoorSwingsOnTheNextPress) {
  struct Case {
    bool classic, carry;
    bool unlocked;
  };
  // Carrying the key opens the lock outside classic mode; in classic mode the same key is not used
  // automatically and the door stays locked.
  const Case cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "classic " << c.classic << " carry " << c.carry);
    map_object_pool_clear();
    for (QvNotificationId& id : game_graphics_runtime.notification_message_ids) id = QV_NOTIFICATION_NONE;
    game_graphics_runtime.notification_state.control = {};
    qv::classic_mode = c.classic;
    carried(QV_ITEM_DUNGEON_KEY) = c.carry ? 1 : 0;
    // The link id holds the key the lock needs, and 255 means unlocked. The last value, 40, is the
    // notice shown while it is locked.
    QvMapObject& door = place(0, DOOR, qvtest::map_link(QV_ITEM_DUNGEON_KEY, 0, 0, 0, 0, 40));
    press();
    EXPECT_EQ(door.link.link_id, c.unlocked ? 255 : QV_ITEM_DUNGEON_KEY);
    // The first press ends after unlocking, so the door must not start to move yet.
    EXPECT_EQ(door.action, QV_MAP_OBJECT_OP_NONE);
    // Unlocking posts no notice, which leaves the slot at the 255 that stands for none.
    EXPECT_EQ(notification(0), c.unlocked ? 255 : 40);
    EXPECT_EQ(carried(QV_ITEM_DUNGEON_KEY), c.carry ? 1 : 0);  // the key is kept
    press();
    EXPECT_EQ(door.action, c.unlocked ? QV_MAP_OBJECT_OP_HINGED_DOOR : QV_MAP_OBJECT_OP_NONE);
    if (c.unlocked) {
      EXPECT_EQ(door.link.action_parameter, 255);  // no partner
    }
  }
}

TEST_F(MapScripts, GoldPickupsAddTheirAmount) {
  // The amount is split over the first two link bytes, low byte first: 44 + 1 * 256 = 300.
  QvMapObject& gold = place(0, GOLD, qvtest::map_link(44, 1, 0, 0, 0, 0));
  press();
  EXPECT_EQ(player_state.gold, 300u);
  EXPECT_EQ(gold.object_id, QV_MAP_OBJECT_FREE);
  EXPECT_EQ(notification(0), 19);
  // The notice carries the amount as its payload, separately from its message id.
  EXPECT_EQ(game_graphics_runtime.notification_state.message_payloads[0], 300);
}

TEST_F(MapScripts, SignsNameTheirPictureAndAnOddOneEndsTheInteraction) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  carried(QV_ITEM_DRAGON_CHALICE) = 1;
  // The link id becomes the three-digit picture number and the current floor picks the folder, so
  // 27 on floor 1 gives B1 and K027.
  place(0, SIGN, qvtest::map_link(27, 0, 0, 0, 0, 0));
  press();
  EXPECT_STREQ(map_screen_image_path, "KAN/B1/K027.TIM");
  // The floor's action script still runs after an ordinary sign; with the chalice carried it opens
  // the passage.
  EXPECT_EQ(map_runtime_state.world_state.floor1.passage_opened, 1);

  // The flag is put back while the chalice stays in stock, so the sign's id is the one thing that
  // differs from the press above.
  map_runtime_state.world_state.floor1.passage_opened = QV_MAP_SCRIPT_UNSET;
  place(0, ODD_SIGN, qvtest::map_link(27, 0, 0, 0, 0, 0));
  press();
  EXPECT_EQ(map_runtime_state.world_state.floor1.passage_opened, 0);  // no action script
}

TEST_F(MapScripts, TheChaliceOpensTheSyntheticWorldsPassage) {
  const std::string grids = qvtest::world_map_grids();
  // The world's grids follow one another at 10000 bytes each, and the fifth of them is the
  // collision grid.
  std::memcpy(map_collision_grid.bytes(), grids.data() + 4 * 10000, 10000);
  // One column and one row inside the passage's corner, so the check falls within the area that
  // opens.
  const int cell = qvtest::WORLD_PASSAGE_X + 1 + (qvtest::WORLD_PASSAGE_Z + 1) * 100;
  ASSERT_EQ(map_collision_grid[cell], QV_MAP_CELL_BLOCKED);
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  // Without the chalice the press must change nothing; the second press differs by the carried
  // item alone.
  press();
  EXPECT_EQ(map_collision_grid[cell], QV_MAP_CELL_BLOCKED);
  carried(QV_ITEM_DRAGON_CHALICE) = 1;
  press();
  EXPECT_EQ(map_collision_grid[cell], QV_MAP_CELL_FLOOR);
  EXPECT_EQ(map_runtime_state.world_state.floor1.passage_opened, 1);
}

TEST_F(MapScripts, FloorOnesAreaTriggersWakeTheCreatureAndBreakTheCross) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  actor_state.actors[5].slot_state = QV_ACTOR_SLOT_PERSISTENT;
  actor_state.actors[5].tile_x = 7;
  actor_state.actors[5].tile_z = 40;
  // The cross has an ordinary door definition, so the script must recognise it by id 91. Breaking
  // it is seen as the id changing to 92.
  map_object_state.definitions.entries[91] = {QV_MAP_OBJECT_OP_HINGED_DOOR, 0, 300, 0, {0, 0}};
  QvMapObject& cross = map_object_state.objects[3];
  cross.object_id = static_cast<QvObjectId>(91);
  cross.position = {21000, 0, 67000, 0};
  QvMapAreaTriggerStage& stage = map_runtime_state.world_state.floor1.actor_activation_stage;
  struct Step {
    std::uint8_t column, row, stage;
  };
  // The trigger arms outside the area, waits while the player is inside, and completes when the
  // player leaves. Cell (12, 44) still counts as inside, and entering again after completion does
  // not restart it.
  const Step steps[] = {{20, 20, QV_MAP_TRIGGER_AWAIT_ENTRY}, {9, 35, QV_MAP_TRIGGER_AWAIT_EXIT},
                        {12, 44, QV_MAP_TRIGGER_AWAIT_EXIT}, {20, 20, QV_MAP_TRIGGER_COMPLETE},
                        {9, 35, QV_MAP_TRIGGER_COMPLETE}};
  for (const Step& step : steps) {
    // The row comes first in map_cell, so the column and row of a step are swapped here.
    player_state.motion_state.map_cell = {step.row, step.column};
    map_ambient_script_floor1();
    EXPECT_EQ(stage, step.stage) << int(step.column) << "," << int(step.row);
  }
  EXPECT_EQ(actor_pool_find_at_tile(7, 40), 5);
  EXPECT_EQ(cross.object_id, 92);
}

TEST_F(MapScripts, FrontProbeTellsWhatLiesAhead) {
  const VECTOR position{PLAYER_X, -1500, PLAYER_Z, 0};
  const SVECTOR rotation{0, 0, 0, 0};
  EXPECT_EQ(map_player_front(&position, &rotation), QV_MAP_FRONT_FREE);
  // The blocked cell is looked up 1500 ahead of the player: (21000 + 1500) / 2000 gives row 11, in
  // column 20.
  map_collision_grid[(PLAYER_X / 2000) + ((PLAYER_Z + 1500) / 2000) * 100] = QV_MAP_CELL_BLOCKED;
  EXPECT_EQ(map_player_front(&position, &rotation), QV_MAP_FRONT_BLOCKED);
  // The cell is still blocked, so this also shows that an object in reach takes priority over the
  // wall.
  place(0, GOLD, qvtest::map_link(1, 0, 0, 0, 0, 255));
  EXPECT_EQ(map_player_front(&position, &rotation), QV_MAP_FRONT_INTERACTIVE);
}

// Conversations that animate draw their own frames.
class MapScriptScenes : public MapScripts {
 protected:
  // If SDL fails to start, the fatal assertion skips the test body but TearDown still runs, with
  // both optionals empty. The base SetUp comes after the render modules are reset and before the
  // display is initialised.
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    qv::host.clock_start = fake.now();
    recorder.emplace();
    render_reset_module_state();
    render_frame_reset_module_state();
    geometry_render_reset_module_state();
    frame_pacer_reset_module_state();
    MapScripts::SetUp();
    display_initialize();
    models.emplace();  // the scenes draw no world
  }
  void TearDown() override {
    // Models and recorder are destroyed here rather than with the fixture, so that they are gone
    // before SDL shuts down.
    models.reset();
    recorder.reset();
    qvtest::reset_host_state();
    SDL_Quit();
    MapScripts::TearDown();
  }
  qvtest::FakeClock fake;
  // Optional, because the models can be built only after SetUp has initialised the display, not
  // when the fixture is constructed.
  std::optional<qvtest::SceneModels> models;
  std::optional<qvtest::FrameRecorder> recorder;
};

TEST_F(MapScriptScenes, ALoopingCharacterBowsThenTalks) {
  QvMapEvent& e = talker(0, 2, {2, 1, 1, 0});
  e.behavior = QV_MAP_EVENT_BEHAVIOR_ANIMATION_LOOP;
  e.animation_phase = 0;
  // Sets a known input context, so the last check can tell that the scene put it back.
  qv::host_set_input_context(qv::InputContext::Gameplay);
  // From 0 to 4095 at 400 a step takes 11 steps, the last one short, and the arrival frame makes
  // 12.
  press();
  // One clip: a bow from 0 to 4095 in steps of 400, one frame a step and one on arrival.
  EXPECT_EQ(recorder->frames().size(), 12u);
  EXPECT_STREQ(talk_image_path_template, "TALK/C02/T11021.TIM");
  EXPECT_EQ(e.animation_phase, 0);
  EXPECT_EQ(e.animation_clip, 0);
  EXPECT_EQ(map_event_in_conversation, nullptr);
  EXPECT_EQ(qv::host_input_context(), qv::InputContext::Gameplay);
}

TEST_F(MapScriptScenes, TheBossArrivesOnlyWhenThePlayerLooksAtIt) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(5);
  player_state.motion_state.map_cell = {7, 39};
  QvMapScriptFlag& started = map_runtime_state.world_state.floor5.boss_encounter_started;
  // The player must face within 240 of yaw 2048: 1807 and 2289 both miss by one, and 0 faces the
  // opposite way.
  for (const std::int16_t yaw : {1807, 2289, 0}) {
    player_state.camera_rotation.vy = yaw;
    map_ambient_script_floor5();
    EXPECT_EQ(started, 0) << yaw;
  }
  player_state.camera_rotation.vy = 2288;
  map_ambient_script_floor5();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(actor_state.definitions.entries[QV_BOSS_DEFINITION].action_animations[11], 1);
  // Both frames belong to the last call, since the total covers all four and the refused ones must
  // draw nothing.
  EXPECT_EQ(recorder->frames().size(), 2u);
}

TEST_F(MapScriptScenes, FloorTwosCharacterLeavesForFloorFive) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(2);
  // Slot 3 is 9000 units from the probe point, so the press does not talk to this character; the
  // floor's action script finds it by its dialogue state instead.
  QvMapEvent& leaving = talker(3, 4, {2, 2, 1, 40});  // this press showed the first page of stage 2
  // Copied by value, because the scene moves the character's position.
  const VECTOR start = leaving.reference_position;
  press();
  EXPECT_EQ(leaving.state, QV_MAP_EVENT_DISABLED);
  EXPECT_EQ(map_runtime_state.world_state.floor5.character_arrived, 1);
  EXPECT_EQ(recorder->frames().size(), 32u + 17u);
  // Up is negative y, so the character has risen 130 * 23 = 2990 units.
  EXPECT_EQ(leaving.reference_position.vy, start.vy - 130 * 23);  // it rose while the light faded
  press();
  EXPECT_EQ(recorder->frames().size(), 49u);  // gone: the scene does not run again
}

TEST_F(MapScriptScenes, TheWeaponSceneTurnsTheDragonSwordOnce) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(5);
  item_stock[QV_ITEM_STOCK_PLAYER][QV_ITEM_DRAGON_SWORD] = 1;
  // Slot 1 is 3000 units out of reach, so here too the press leads to the floor's script and not
  // to a talk.
  talker(1, 9, {5, 5, 1, 40});
  player_state.camera_position = {172000, -11500, 85000, 0};  // a short path to the scene's point
  press();
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][QV_ITEM_DRAGON_SWORD], 0);
  // The changed sword appears as a dropped object in the first placement-drop slot and is not
  // added to the player's stock.
  const QvMapObject& sword = map_object_state.objects[QV_MAP_OBJECT_PLACEMENT_DROP_FIRST];
  EXPECT_EQ(sword.object_id, QV_ITEM_MOONLIGHT_SWORD);
  EXPECT_EQ(sword.action, QV_MAP_OBJECT_OP_FALL_AND_TIP);
  EXPECT_NEAR(player_state.camera_position.vx, 173000, 200);  // where the path left the camera
  // The player's cell follows the camera to the scene: 173000 / 2000 gives column 86.
  EXPECT_EQ(player_state.motion_state.map_cell.x, 86);
  EXPECT_EQ(map_runtime_state.world_state.floor5.weapon_transformed, 1);
  const std::size_t frames = recorder->frames().size();
  // The sword is gone and the scene's flag is set, so a second press must add no frames.
  press();
  EXPECT_EQ(recorder->frames().size(), frames);
}
}  // namespace
