// tests/game/items/item_use_test.cpp: items used from the menu (keys, sockets, staffs, the harp, the mirror),
// and the warp cells: warps between floors and within a floor on the synthetic world.
#include "src/game/items/item_use.h"

#include <cstring>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/clock.h"
#include "port/platform/files/data_files.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/map/collision.h"
#include "src/game/resources/common_resources.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/session/frame_pacer.h"
#include "src/game/render/geometry_render.h"
#include "src/game/render/lighting.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/session/notify.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/memory_arena.h"
#include "tests/support/asset_builder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/host_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/world_builder.h"

namespace {

// Uses menu items on objects placed in front of the player, and walks the player onto warp cells
// of a synthetic world. The ItemUse tests fill the global object, event, actor and stock tables by
// hand, call player_use_item and read the queued notifications and the changed state. The Warps
// tests build a data tree on disk, load real floors from it and call the warp functions, with time
// taken from a fake clock. In both, player_state must be set up first, because it decides the
// floor and what is in reach.
constexpr std::uint8_t GATE = 117, GRAVESTONE = 89, DUNGEON_KEY = 60, SORCERER_KEY = 74;
constexpr std::uint8_t WATER_SEAL = 63, STAFF = 57, HARP = 62;

// Returns the ids in slot order and leaves out the empty slots, so an empty result means that
// nothing was reported.
std::vector<std::uint8_t> queued_notifications() {
  std::vector<std::uint8_t> out;
  for (std::uint8_t id : game_graphics_runtime.notification_message_ids) {
    if (id != QV_NOTIFICATION_NONE) out.push_back(id);
  }
  return out;
}

class ItemUse : public testing::Test {
 protected:
  // Tests also call this between cases, so it has to clear everything an earlier use may have
  // left: the queue, the stock, the pools and the player.
  void SetUp() override {
    map_object_pool_reset_module_state();
    effect_pool_reset_module_state();
    map_events_reset_module_state();
    actor_pool_reset_module_state();
    std::memset(item_stock, 0, sizeof item_stock);
    std::memset(game_graphics_runtime.notification_message_ids, QV_NOTIFICATION_NONE,
                sizeof game_graphics_runtime.notification_message_ids);
    // The head goes back to 0 along with the emptied slots, so the queue starts from the same
    // state in each case.
    game_graphics_runtime.notification_state.control.queue_head = 0;
    for (QvMapObject& o : map_object_state.objects) o.object_id = QV_MAP_OBJECT_FREE;
    for (QvMapEvent& e : map_runtime_state.events) e.state = QV_MAP_EVENT_FREE;
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
    effect_pool_reset();
    player_state = QvPlayerState{};
    player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
    player_state.camera_position = {10000, -1500, 10000, 0};  // yaw 0: the probe point is (10000, 11000)
    for (std::uint8_t id : {GATE, GRAVESTONE, WATER_SEAL}) {
      map_object_state.definitions.entries[id].behavior_type = QV_MAP_OBJECT_OP_NONE;
      // These three objects are the only ones the tests place; a radius of 300 lets them be found
      // from the probe point.
      map_object_state.definitions.entries[id].interaction_radius = 300;
    }
  }
  static QvMapObject& place(int slot, std::uint8_t id, std::uint8_t link, std::int16_t yaw = 0) {
    QvMapObject& o = map_object_state.objects[slot];
    o = QvMapObject{};
    o.object_id = static_cast<QvObjectId>(id);
    // This is the probe point itself, 1000 ahead of the player, so the object is in reach whatever
    // its radius. Both coordinates fall in cell 5, as 11000 / 2000 is 5 rounded down.
    o.position = {10000, 0, 11000, 0};
    o.cell_x = 5;
    o.cell_z = 5;
    o.rotation.vy = yaw;
    // The link holds the id of the item that fits; 255 marks a lock or socket that has been opened
    // or filled.
    o.link.link_id = link;
    o.action = QV_MAP_OBJECT_OP_NONE;
    return o;
  }
};

TEST_F(ItemUse, ItemsWithoutATargetOrUseHereOnlyNotify) {
  struct Case {
    std::uint8_t id;
    std::vector<std::uint8_t> notes;
  } cases[] = {
      {30, {QV_NOTIFICATION_NOTHING_HAPPENS}},  // below 42
      {75, {QV_NOTIFICATION_NOTHING_HAPPENS}},  // above 74
      {55, {QV_NOTIFICATION_NOTHING_HAPPENS}},  // in range but of no use
      {45, {}},                                 // a herb: the menu's own
      {79, {}},                                 // the message stone: the mods' item layer
      {DUNGEON_KEY, {QV_NOTIFICATION_NOTHING_HAPPENS}},  // no door in reach
      {WATER_SEAL, {QV_NOTIFICATION_NOTHING_HAPPENS}},   // no socket in reach
      {59, {QV_NOTIFICATION_NOTHING_HAPPENS}},           // the mirror with nobody in front
      {HARP, {QV_NOTIFICATION_NOTHING_HAPPENS}},         // the harp on floor 1
  };
  for (const Case& c : cases) {
    // Without a new set-up the queue would still hold the notices of the earlier cases.
    SetUp();
    player_use_item(static_cast<QvObjectId>(c.id));
    EXPECT_EQ(queued_notifications(), c.notes) << int{c.id};
  }
}

TEST_F(ItemUse, KeysOpenTheirLocksOnly) {
  place(0, GATE, DUNGEON_KEY);
  // A wrong key is answered by its own message, not by the general one, and the lock keeps its
  // link.
  player_use_item(static_cast<QvObjectId>(SORCERER_KEY));
  EXPECT_EQ(queued_notifications(), std::vector<std::uint8_t>{QV_NOTIFICATION_KEY_DOES_NOT_FIT});
  EXPECT_EQ(map_object_state.objects[0].link.link_id, DUNGEON_KEY);

  SetUp();
  place(0, GATE, DUNGEON_KEY);
  player_use_item(static_cast<QvObjectId>(DUNGEON_KEY));
  EXPECT_TRUE(queued_notifications().empty());
  // Success is silent: the lock's link becomes 255 and no message is queued.
  EXPECT_EQ(map_object_state.objects[0].link.link_id, 255);

  // Already open: nothing happens for it, and nothing was unlocked.
  player_use_item(static_cast<QvObjectId>(DUNGEON_KEY));
  EXPECT_EQ(queued_notifications(),
            (std::vector<std::uint8_t>{QV_NOTIFICATION_NOTHING_HAPPENS, QV_NOTIFICATION_NOTHING_HAPPENS}));

  // A gravestone faced away from is passed over.
  SetUp();
  // With yaw 0 the stone looks the same way as the player, so the key is not even tried and the
  // message is the general one, not that the key does not fit.
  place(0, GRAVESTONE, DUNGEON_KEY, 0);
  player_use_item(static_cast<QvObjectId>(DUNGEON_KEY));
  EXPECT_EQ(queued_notifications(), std::vector<std::uint8_t>{QV_NOTIFICATION_NOTHING_HAPPENS});
  EXPECT_EQ(map_object_state.objects[0].link.link_id, DUNGEON_KEY);
  SetUp();
  place(0, GRAVESTONE, DUNGEON_KEY, 2048);  // faced: 2048 - its yaw is the player's yaw 0
  player_use_item(static_cast<QvObjectId>(DUNGEON_KEY));
  EXPECT_EQ(map_object_state.objects[0].link.link_id, 255);
}

TEST_F(ItemUse, SealStoneEmptiesTheStockAndStaffSetsItsTimer) {
  place(0, WATER_SEAL, 30);
  item_stock[QV_ITEM_STOCK_PLAYER][WATER_SEAL] = 3;
  player_use_item(static_cast<QvObjectId>(WATER_SEAL));
  // The seal stone clears the whole stock of 3, while the staff below takes off just one.
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][WATER_SEAL], 0);
  EXPECT_EQ(map_object_state.objects[0].link.link_id, 255);
  EXPECT_TRUE(queued_notifications().empty());

  item_stock[QV_ITEM_STOCK_PLAYER][STAFF] = 2;
  player_use_item(static_cast<QvObjectId>(STAFF));
  EXPECT_EQ(player_state.illusion_staff_timer, 1000);
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][STAFF], 1);
  item_stock[QV_ITEM_STOCK_PLAYER][STAFF] = 0;
  // The timer is cleared, so the 1000 seen below must come from the second use.
  player_state.illusion_staff_timer = 0;
  player_use_item(static_cast<QvObjectId>(STAFF));
  EXPECT_EQ(player_state.illusion_staff_timer, 1000);
  // The staff still works with none in stock, and the count stays at 0 instead of going below it.
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][STAFF], 0);

  const std::uint16_t magic = player_state.base_magic;
  player_use_item(QV_ITEM_QUENLOR);
  EXPECT_GT(player_state.base_magic, magic);  // at least one point of magic
}

TEST_F(ItemUse, HarpStartsOneDeformationOnFloorsTwoAndThree) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(2);
  player_use_item(static_cast<QvObjectId>(HARP));
  int deformations = 0;
  for (const QvEffectRecord& r : effect_state.records)
    deformations += r.type != QV_EFFECT_SLOT_FREE && r.kind == QV_EFFECT_KIND_FLOOR_DEFORMATION;
  // Only one deformation may run at a time, so the second use, made while the first is still in
  // the pool, just reports that nothing happens.
  EXPECT_EQ(deformations, 1);
  EXPECT_TRUE(queued_notifications().empty());
  player_use_item(static_cast<QvObjectId>(HARP));
  EXPECT_EQ(queued_notifications(), std::vector<std::uint8_t>{QV_NOTIFICATION_NOTHING_HAPPENS});
}

// Warps on the synthetic world: floors 1 to 5 of one flat map, with the frames they draw paced by a
// fake clock and handed to no renderer.
class Warps : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    // The host measures time from the fake clock's present, so the waits between frames do not
    // depend on real time.
    qv::host.clock_start = clock.now();
    memory_arena_reset_module_state();
    resource_file_reset_module_state();
    resources_reset_module_state();
    render_reset_module_state();
    render_frame_reset_module_state();
    geometry_render_reset_module_state();
    frame_pacer_reset_module_state();
    asset_registry_reset_module_state();
    map_events_reset_module_state();
    map_object_pool_reset_module_state();
    effect_pool_reset_module_state();
    actor_reset_module_state();
    actor_pool_reset_module_state();
    map_load_reset_module_state();
    player_warp_reset_module_state();
    collision_reset_module_state();
    // The tree and the model archives must be on disk before the data root is set and the common
    // resources are read from it.
    qvtest::make_world_tree(dir.path(), qvtest::TreeLanguage::English, 6);
    qvtest::TmdObjectSpec object;
    // Three vertices are enough for a model that loads; the same archive serves all three
    // character files.
    object.vertices = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
    for (const char* name : {"CHR1.MIM", "CHR2.MIM", "CHR3.MIM"})
      qvtest::write_file(dir / "QV/B5" / name,
                         qvtest::make_model_archive({qvtest::make_asset(qvtest::make_tmd({object}), {}, {})}));
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    // The common resources are loaded in the fresh mode. The switch to the resident mode comes
    // after them, so the floors that the tests load are allocated in that mode.
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_FRESH);
    player_state = QvPlayerState{};
    display_initialize();
    common_resources_load();
    memory_set_allocation_mode(&memory_arena, QV_MEMORY_ALLOCATION_MODE_RESIDENT);
  }
  void TearDown() override {
    // The floor's assets are dropped while the arena still stands, and SDL, started first, is shut
    // down last.
    asset_registry_clear_floor();
    memory_arena_reset_module_state();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  static void enter_floor(int floor, std::uint8_t variant, int column, int row) {
    player_state.progress_state.current_floor = static_cast<QvFloorId>(floor);
    // The highest floor is raised to at least 1 but never lowered, so a test can see what the
    // warps themselves recorded.
    player_state.progress_state.highest_floor =
        static_cast<QvFloorId>(std::max<int>(player_state.progress_state.highest_floor, 1));
    player_state.map_variant = static_cast<QvMapVariant>(variant);
    // The player is put off the cell's centre, at 700 and 1300 instead of 1000, so that being
    // moved to the centre shows. The floor is loaded last because the load depends on the state
    // set here.
    player_state.camera_position = {column * 2000 + 700, 0, row * 2000 + 1300, 0};
    map_load_floor();
  }

  qvtest::FakeClock clock;
  qvtest::TempDir dir;
};

TEST_F(Warps, WarpCellsMoveThePlayerBetweenFloorsAndWithinFloorFive) {
  struct Case {
    int floor, variant, column, row;
    int to_floor, to_variant, to_column, to_row;
  } cases[] = {
      {1, 0, 29, 56, 2, 0, 29, 56},  // another floor: same cell, at its centre
      {2, 0, 28, 18, 3, 0, 28, 18},
      {4, 0, 39, 69, 5, 1, 39, 69},  // floor 5 by its entry variant
      {5, 1, 70, 61, 5, 2, 18, 37},  // within floor 5
      {5, 2, 5, 24, 5, 3, 39, 47},
      {5, 3, 39, 47, 5, 2, 5, 25},   // the boss's cell before the boss is defeated
      {3, 0, 10, 10, 3, 0, 10, 10},  // not a warp cell of the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "floor " << c.floor << " cell " << c.column << "," << c.row);
    enter_floor(c.floor, static_cast<std::uint8_t>(c.variant), c.column, c.row);
    // The result does not tell whether a warp took place; it is true only when the game is
    // completed.
    EXPECT_FALSE(player_warp_trigger_update());
    EXPECT_EQ(player_state.progress_state.current_floor, c.to_floor);
    EXPECT_EQ(player_state.map_variant, c.to_variant);
    EXPECT_EQ(player_state.motion_state.map_cell.x, c.to_column);
    EXPECT_EQ(player_state.motion_state.map_cell.z, c.to_row);
    // Where no warp happens the position is left alone, so the centre is checked only if the floor
    // or the column changed. The warps within floor 5 all change the column.
    if (c.to_floor != c.floor || c.to_column != c.column) {
      EXPECT_EQ(player_state.camera_position.vx, c.to_column * 2000 + 1000);
      EXPECT_EQ(player_state.camera_position.vz, c.to_row * 2000 + 1000);
    }
  }
  // The last case runs on floor 3, so a lower floor does not pull the record back down.
  EXPECT_EQ(player_state.progress_state.highest_floor, 5);
}

TEST_F(Warps, LeavingAFloorFilesItAndComingBackRestoresIt) {
  enter_floor(1, 0, 29, 56);
  // An arbitrary mark in an event of floor 1, which a fresh load of the floor would not bring
  // back.
  map_runtime_state.events[0].unknown_0d = 42;
  ASSERT_TRUE(player_warp_trigger_update() == false);
  ASSERT_EQ(player_state.progress_state.current_floor, 2);
  // Floor 1 is already filed by the time floor 2 is current.
  EXPECT_EQ(map_saved_floor(1).records[0], 1);
  EXPECT_NE(map_runtime_state.events[0].unknown_0d, 42);  // floor 2's character, as loaded
  player_warp_trigger_update();  // floor 2's (29, 56) leads back
  ASSERT_EQ(player_state.progress_state.current_floor, 1);
  // The mark has come back, so the floor was restored from its filed state and not only read from
  // disk.
  EXPECT_EQ(map_runtime_state.events[0].unknown_0d, 42);
}

TEST_F(Warps, FinalCellsCompleteTheGameOnlyAfterTheBoss) {
  enter_floor(1, 0, 15, 2);
  EXPECT_FALSE(player_warp_trigger_update());
  // Before the boss is defeated the cell does nothing at all, not even a warp.
  EXPECT_EQ(player_state.progress_state.current_floor, 1);
  map_runtime_state.world_state.floor5.boss_defeat = QV_MAP_SCRIPT_SET;
  // The same call on the same cell now completes the game; only the flag has changed.
  EXPECT_TRUE(player_warp_trigger_update());
  enter_floor(5, 3, 39, 47);
  // The flag is not set again, so it must survive the loading of floor 5. Without it this cell
  // leads back to variant 2.
  EXPECT_TRUE(player_warp_trigger_update());
  EXPECT_EQ(player_state.map_variant, 3);
}

TEST_F(Warps, GreenDragonStaffLeadsToTheFloorEntry) {
  enter_floor(3, 0, 60, 70);
  player_use_item(QV_ITEM_GREEN_DRAGON_STAFF);
  // This is the cell where the way from floor 2 arrives, since cell (28, 18) leads to the same
  // cell of floor 3.
  EXPECT_EQ(player_state.motion_state.map_cell.x, 28);
  EXPECT_EQ(player_state.motion_state.map_cell.z, 18);
  // The previous cell is moved as well, so the jump does not look like a step from (60, 70).
  EXPECT_EQ(player_state.previous_map_cell.x, 28);
  EXPECT_EQ(player_state.previous_map_cell.z, 18);
  enter_floor(5, 2, 60, 70);
  player_warp_to_floor_entry();
  // On floor 5 the entry belongs to variant 1, reached from floor 4 at column 39, so variant 2 has
  // to be left too.
  EXPECT_EQ(player_state.map_variant, 1);
  EXPECT_EQ(player_state.motion_state.map_cell.x, 39);
}

TEST_F(Warps, ShimmerGrowsFourRecordsAndFreesThemUnlessKept) {
  enter_floor(1, 0, 20, 20);
  // Collects the vertical scales of the live shimmers in record order, so the list gives both
  // their number and how far each has grown.
  const auto shimmers = [] {
    std::vector<std::uint16_t> scales;
    for (const QvEffectRecord& r : effect_state.records)
      if (r.type != QV_EFFECT_SLOT_FREE && r.kind == QV_EFFECT_KIND_WARP_SHIMMER) scales.push_back(r.scale_y);
    return scales;
  };
  // 41000 is the centre of cell 20, the cell the player was put in.
  VECTOR point{41000, 0, 41000, 0};
  qv::host_set_input_context(qv::InputContext::Gameplay);
  player_warp_shimmer(QV_WARP_SHIMMER_GROW_REMOVE, &point);
  // The removing form runs the whole growth and then frees its records, so nothing is left to
  // count.
  EXPECT_TRUE(shimmers().empty());
  player_warp_shimmer(QV_WARP_SHIMMER_GROW_KEEP, &point);
  // Shimmer k grows from step 1 + 8k by 256 a step while at most full (8192) before the step.
  EXPECT_EQ(shimmers(), (std::vector<std::uint16_t>{8192 + 256, 8192 + 256, 7936, 5888}));
  // The scene must hand the input context back as it found it.
  EXPECT_EQ(qv::host_input_context(), qv::InputContext::Gameplay);
}

TEST_F(Warps, TransformationSceneLeavesTheCreatureHigherAndTurned) {
  enter_floor(1, 0, 20, 20);
  // The creature is a local one, outside the actor pool; the scene works on the pointer it is
  // given.
  QvActor creature{};
  creature.definition_id = 5;
  creature.position = {10000, -300, 10000, 0};
  creature.rotation = {0, 1000, 0, 0};
  map_runtime_state.events[1].state = QV_MAP_EVENT_ACTIVE;
  actor_transform_definition5_to6(&creature);
  EXPECT_EQ(creature.definition_id, 6);
  // The creature ends 40 higher, as up is negative, and its yaw has turned by 64, from 1000 to
  // 936.
  EXPECT_EQ(creature.position.vy, -340);
  EXPECT_EQ(creature.rotation.vy, 936);
  // The event was made active above, so the scene itself must have disabled it.
  EXPECT_EQ(map_runtime_state.events[1].state, QV_MAP_EVENT_DISABLED);
  // Any change the scene makes to the light colours has to be undone: the matrix must match the
  // default entry byte for byte.
  EXPECT_EQ(std::memcmp(&game_graphics_runtime.render_state.lighting.color, &color_matrix_table[QV_GAME_COLOR_DEFAULT],
                        sizeof(MATRIX)),
            0);
}

}  // namespace
