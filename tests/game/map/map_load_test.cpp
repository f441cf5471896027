// tests/game/map/map_load_test.cpp: filing a floor into the saved world and putting it back: the round
// trip, the identity exceptions, the link checks, refused outside records and the capacity limit.
#include "src/game/map/map_load.h"

#include <cstring>

#include <gtest/gtest.h>

#include "src/game/actors/actor_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "tests/support/map_object_builder.h"

namespace {

// Files a floor into its saved record, loads the floor afresh, restores the record and compares
// the result with what the player left behind. The fixture builds the floor by hand in the global
// pools: load_fresh_floor stands for the floor's files, play_on_floor for the player's changes,
// and record gives direct access to the saved bytes so that tests can damage them. The usual order
// is play, map_world_state_persist, load_fresh_floor, map_restore_floor_state. The constants are
// object ids that index the definition table, whose behaviour types decide which links are filed
// and how they are checked.
constexpr std::uint8_t DOOR = 119, PARTNER = 120, SIGN = 100, CONTAINER = 82, CROSS = 91;
constexpr std::uint8_t GOLD = 39, HERB = 43, RING = 5;

class FloorRecord : public testing::Test {
 protected:
  void SetUp() override {
    map_events_reset_module_state();
    map_object_pool_reset_module_state();
    actor_reset_module_state();
    actor_pool_reset_module_state();
    map_load_reset_module_state();
    std::memset(item_stock, 0, sizeof item_stock);
    std::memset(map_floor_height_grid.bytes(), 0, sizeof map_floor_height_grid);
    // Column 10, row 12 is where the gold drop will lie; height 4 puts it at y = -400 once
    // restored.
    map_floor_height_grid[12 * 100 + 10] = 4;
    player_state = QvPlayerState{};
    player_state.progress_state.current_floor = static_cast<QvFloorId>(2);
    player_state.progress_state.highest_floor = static_cast<QvFloorId>(2);
    QvMapObjectDefinitionTable& d = map_object_state.definitions;
    d.entries[DOOR].behavior_type = QV_MAP_OBJECT_OP_HINGED_DOOR;
    d.entries[PARTNER].behavior_type = QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER;
    d.entries[SIGN].behavior_type = QV_MAP_OBJECT_OP_SCREEN_IMAGE;
    d.entries[CONTAINER].behavior_type = QV_MAP_OBJECT_OP_ITEM_CONTAINER;
    d.entries[GOLD].behavior_type = QV_MAP_OBJECT_OP_GOLD_PICKUP;
    d.entries[RING].behavior_type = QV_MAP_OBJECT_OP_ITEM_PICKUP;
    d.entries[HERB].behavior_type = QV_MAP_OBJECT_OP_ITEM_PICKUP;
    d.entries[QV_MAP_OBJECT_DRY_FOUNTAIN].behavior_type = QV_MAP_OBJECT_OP_RESTORE_POINT;
    d.entries[QV_MAP_OBJECT_FILLED_FOUNTAIN].behavior_type = QV_MAP_OBJECT_OP_RESTORE_POINT;
    d.entries[CROSS].behavior_type = QV_MAP_OBJECT_OP_NONE;
    d.entries[CROSS].collision_radius = 500;
    d.entries[92].behavior_type = QV_MAP_OBJECT_OP_NONE;
    load_fresh_floor();
  }

  // What the floor's files give: a door pair, a sign, a container and a fountain; two remembered
  // creatures and one that is not; one talking character at its first stage.
  static void load_fresh_floor() {
    // Tests call this again in mid-test to enter the floor anew, so slots filled by play, such as
    // the drops at 160 and 170, must be freed first. The definitions, the player state and the
    // saved records are left alone.
    for (QvMapObject& o : map_object_state.objects) o.object_id = QV_MAP_OBJECT_FREE;
    // For a door the second link value is the slot of its partner: slot 0 names slot 1 and slot 1
    // names slot 0. Both share link 7, which stands for a locked door here.
    place(0, DOOR, qvtest::map_link(7, 1, 0, 0, 0, 255));
    place(1, PARTNER, qvtest::map_link(7, 0, 0, 0, 0, 255));
    place(2, SIGN, qvtest::map_link(255, 255, 0, 0, 0, 255));
    // The container holds one item, the herb, in its first byte; 255 in the item bytes after it
    // means nothing there.
    place(3, CONTAINER, qvtest::map_link(HERB, 255, 0xFFFF, -1, 255, 255));
    place(4, QV_MAP_OBJECT_DRY_FOUNTAIN, qvtest::map_link(255, 255, 0, 0, 0, 255));
    for (QvActor& a : actor_state.actors) a.slot_state = QV_ACTOR_SLOT_FREE;
    // One creature of each slot kind: the first two kinds are filed, the dynamic one is not.
    actor(3, QV_ACTOR_SLOT_PERSISTENT);
    actor(5, QV_ACTOR_SLOT_HOMEBOUND);
    actor(7, QV_ACTOR_SLOT_DYNAMIC);
    for (QvMapEvent& e : map_runtime_state.events) e.state = QV_MAP_EVENT_FREE;
    QvMapEvent& e = map_runtime_state.events[0];
    e = QvMapEvent{};
    e.state = QV_MAP_EVENT_ACTIVE;
    e.dialogue = {3, 1, 1, 0};
    e.dialogue_pages = {{3, 4, 5, 0, 0}};
  }
  static void place(int slot, std::uint8_t id, QvMapObjectLink link) {
    QvMapObject& o = map_object_state.objects[slot];
    // The whole object is replaced, so position, cell and rotation become zero. A test that needs
    // a position has to set it after this call.
    o = QvMapObject{};
    o.object_id = static_cast<QvObjectId>(id);
    o.link = link;
    o.action = QV_MAP_OBJECT_OP_NONE;
  }
  static void actor(int slot, std::uint8_t state) {
    actor_state.actors[slot] = QvActor{};
    actor_state.actors[slot].slot_state = static_cast<QvActorSlotState>(state);
    actor_state.actors[slot].lifecycle = QV_ACTOR_LIFECYCLE_ACTIVE;
  }
  // The changes the player made on the floor.
  static void play_on_floor() {
    map_object_state.objects[0].link.link_id = 255;  // unlocked
    map_object_state.objects[3].link.link_id = 255;  // emptied
    map_object_state.objects[2].object_id = QV_MAP_OBJECT_FREE;
    map_object_state.objects[4].object_id = QV_MAP_OBJECT_FILLED_FOUNTAIN;
    // A persistent and a dynamic creature are both disabled, so the restore can show that only the
    // first one is remembered.
    actor_state.actors[3].lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
    actor_state.actors[7].lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
    QvMapEvent& e = map_runtime_state.events[0];
    e.dialogue = {3, 2, 4, 6};
    e.dialogue_pages.last_page[1] = 9;
    e.unknown_0d = 11;
    QvMapObject& gold = map_object_state.objects[160];
    gold.object_id = static_cast<QvObjectId>(GOLD);
    gold.cell_x = 10;
    gold.cell_z = 12;
    // The amount is split over two bytes, low byte first: 0x2C and 0x01 make 0x012C, or 300 gold.
    gold.link.link_id = 0x2C;
    gold.link.action_parameter = 0x01;
    QvMapObject& ring = map_object_state.objects[170];
    ring.object_id = static_cast<QvObjectId>(RING);
    ring.cell_x = 7;
    ring.cell_z = 8;
    // The low four bits are lost in the record, so 0x234 comes back as 0x230.
    ring.rotation.vy = 0x234;
  }
  // Returns a reference, so a test can change single bytes of the stored record or put a whole
  // copy back.
  static QvMapSavedFloor& record() { return map_saved_floor(2); }
};

TEST_F(FloorRecord, LeavingAndEnteringGivesTheFloorBackAsItWasLeft) {
  play_on_floor();
  map_world_state_persist();
  const QvMapSavedFloor& r = record();
  // Byte 0 is the filed flag and byte 57 the number of creatures. Two bytes per creature follow,
  // slot and lifecycle, so with two creatures the pairs fill bytes 58 to 61. Then come 190 object
  // ids, one per slot, and the link count at 62 + 190.
  EXPECT_EQ(r.records[0], 1);
  EXPECT_EQ(r.records[57], 2);  // persistent and homebound creatures only
  EXPECT_EQ(r.records[58], 3);
  EXPECT_EQ(r.records[59], QV_ACTOR_LIFECYCLE_DISABLED);
  // Slot 5 was still active and is filed as 0; on the way back it becomes dormant, not active.
  EXPECT_EQ(r.records[61], 0);
  EXPECT_EQ(r.records[62 + 190],
            4);  // links of the door pair, the container and the fountain, not the sign

  load_fresh_floor();
  map_restore_floor_state();
  EXPECT_EQ(map_refused_floor_records, 0u);
  const QvMapEvent& e = map_runtime_state.events[0];
  EXPECT_EQ(e.dialogue.stage, 2);
  EXPECT_EQ(e.dialogue.page, 4);
  EXPECT_EQ(e.dialogue.page_delay, 6);
  EXPECT_EQ(e.dialogue_pages.last_page[1], 9);
  EXPECT_EQ(e.unknown_0d, 11);
  EXPECT_EQ(actor_state.actors[3].lifecycle, QV_ACTOR_LIFECYCLE_DISABLED);
  EXPECT_EQ(actor_state.actors[5].lifecycle, QV_ACTOR_LIFECYCLE_DORMANT);
  EXPECT_EQ(actor_state.actors[7].lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);  // not remembered
  const QvMapObject* o = map_object_state.objects;
  EXPECT_EQ(o[0].link.link_id, 255);
  // Unlocking changed only the link id; the partner slot must survive, or the two leaves would no
  // longer move together.
  EXPECT_EQ(o[0].link.action_parameter, 1);
  EXPECT_EQ(o[3].link.link_id, 255);
  EXPECT_EQ(o[3].link.spawn_sequence, 0xFFFF);
  EXPECT_EQ(o[2].object_id, QV_MAP_OBJECT_FREE);
  EXPECT_EQ(o[4].object_id, QV_MAP_OBJECT_FILLED_FOUNTAIN);
  // Drops keep their cells and land at new points within them.
  EXPECT_EQ(o[160].object_id, GOLD);
  EXPECT_EQ(o[160].cell_x, 10);
  // Column 10 spans x from 20000 up to 22000 and row 12 spans z from 24000 up to 26000. The point
  // within the cell is not filed, so only its bounds can be checked.
  EXPECT_GE(o[160].position.vx, 20000);
  EXPECT_LT(o[160].position.vx, 22000);
  EXPECT_GE(o[160].position.vz, 24000);
  EXPECT_LT(o[160].position.vz, 26000);
  EXPECT_EQ(o[160].position.vy, -400);
  EXPECT_EQ(o[160].link.link_id | o[160].link.action_parameter << 8, 0x012C);
  EXPECT_EQ(o[170].object_id, RING);
  EXPECT_EQ(o[170].rotation.vy, 0x230);
  EXPECT_EQ(o[170].rotation.vx, 1024);  // a small model lies on its side
}

TEST_F(FloorRecord, AFloorNeverFiledKeepsItsPlacementsButIsStillChecked) {
  // Nothing has been filed since the reset, so the link and the stage stay as placed.
  map_restore_floor_state();
  EXPECT_EQ(map_object_state.objects[0].link.link_id, 7);
  EXPECT_EQ(map_runtime_state.events[0].dialogue.stage, 1);
  // Its own file's links are the game's data: a bad one stops the program.
  map_object_state.objects[3].link.action_parameter = 100;
  EXPECT_DEATH(map_restore_floor_state(), "Saved object link is incompatible with the loaded floor");
}

TEST_F(FloorRecord, BrokenCrossOnFloorOneOnlyOnceTheAreaTriggerIsComplete) {
  player_state.progress_state.current_floor = static_cast<QvFloorId>(1);
  place(6, CROSS, qvtest::map_link(255, 255, 0, 0, 0, 255));
  map_object_state.objects[6].position = {21000, 0, 67000, 0};
  // The floor's file has object 91 here and the player leaves 92 behind. That change of identity
  // is accepted only while the trigger stage is complete.
  map_object_state.objects[6].object_id = static_cast<QvObjectId>(92);
  map_runtime_state.world_state.floor1.actor_activation_stage = QV_MAP_TRIGGER_COMPLETE;
  map_world_state_persist();
  // A copy is kept because the second half needs the same bytes again, now under a different
  // trigger stage.
  const QvMapSavedFloor filed = map_saved_floor(1);

  map_object_state.objects[6].object_id = static_cast<QvObjectId>(CROSS);
  map_restore_floor_state();
  EXPECT_EQ(map_object_state.objects[6].object_id, 92);
  EXPECT_EQ(map_refused_floor_records, 0u);

  map_saved_floor(1) = filed;
  map_object_state.objects[6].object_id = static_cast<QvObjectId>(CROSS);
  map_runtime_state.world_state.floor1.actor_activation_stage = QV_MAP_TRIGGER_AWAIT_EXIT;
  map_restore_floor_state();  // refused, not fatal: the record may come from a save or a peer
  EXPECT_EQ(map_object_state.objects[6].object_id, CROSS);
  EXPECT_EQ(map_refused_floor_records, 1u);
}

// Records from save files and co-op peers that break the limits or do not fit the floor are dropped
// and counted; the floor then starts as its files give it.
TEST_F(FloorRecord, BadOutsideRecordsAreRefusedNotFatal) {
  play_on_floor();
  map_world_state_persist();
  const QvMapSavedFloor good = record();
  // Offsets for a record with two creatures and four links. The ids and the link count take 191
  // bytes after the creature pairs, so links start at 58 + 4 + 191 = 253. Each link takes 9 bytes,
  // its slot and 8 bytes of link data, which puts gold at 289 and items, 40 bytes later, at 329.
  const int n = 2, links = 58 + 2 * n + 191, m = 4;
  const int gold = links + 9 * m, items = gold + 40;
  // Each case changes one byte of a good record. Offsets inside a link count from its slot byte:
  // links + 2 is the first door's partner, and links + 9 * 2 + 1 is the first item of the third
  // link, the container.
  struct Case {
    const char* name;
    int offset;
    std::uint8_t value;
  } cases[] = {
      {"actor slot 128", 58, 128},
      {"actor slot 255", 60, 255},
      {"link slot 190", links, 190},
      {"gold cell column 100", gold, 100},
      {"item cell row 120", items + 1, 120},
      {"actor count past the record", 57, 250},
      {"link count past the record", 58 + 2 * n + 190, 200},
      {"dialogue stage 6", 1 + 2, 6},
      {"identity the floor does not have", 58 + 2 * n + 1, SIGN},
      {"saved object where the floor has none", 58 + 2 * n + 50, DOOR},
      {"container item 100", links + 9 * 2 + 1, 100},
      {"door partner 200", links + 2, 200},
      {"filed flag 7", 0, 7},
  };
  std::uint32_t refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good bytes are put back each round, since a refusal changes the record's filed flag.
    record() = good;
    record().records[c.offset] = c.value;
    load_fresh_floor();
    map_restore_floor_state();
    // A flag other than 1 means that the floor was not filed. The record is then passed over and
    // not counted as refused.
    if (c.offset != 0) {
      EXPECT_EQ(map_refused_floor_records, ++refused);
    }
    // The good record would set this link to 255, so 7 shows that a fault found late in the record
    // does not leave earlier parts applied.
    EXPECT_EQ(map_object_state.objects[0].link.link_id, 7);  // nothing of the record was applied
    EXPECT_EQ(map_object_state.objects[4].object_id, QV_MAP_OBJECT_DRY_FOUNTAIN);
    EXPECT_EQ(actor_state.actors[3].lifecycle, QV_ACTOR_LIFECYCLE_ACTIVE);
    EXPECT_NE(record().records[0], 1);
  }
  // The same record unharmed is taken.
  record() = good;
  // The counter must stay where it was, so a record that fits is not counted.
  load_fresh_floor();
  map_restore_floor_state();
  EXPECT_EQ(map_object_state.objects[0].link.link_id, 255);
  EXPECT_EQ(map_refused_floor_records, refused);
}

TEST_F(FloorRecord, RunningSwitchKeepsItsLoadedEffectRecord) {
  map_object_state.definitions.entries[135].behavior_type = QV_MAP_OBJECT_OP_EFFECT_SWITCH;
  place(8, 135, qvtest::map_link(9, 12, 0, 0, 0, 255));
  // The switch is in mid-action when filed. Its second link value is an index into the effect
  // records, given when the floor is loaded, so the value 12 from the earlier visit must not
  // replace the 30 of this one, while the link id 9 does come back.
  map_object_state.objects[8].action = QV_MAP_OBJECT_OP_EFFECT_SWITCH;
  map_world_state_persist();
  map_object_state.objects[8].link.link_id = 1;
  map_object_state.objects[8].link.action_parameter = 30;
  map_restore_floor_state();
  EXPECT_EQ(map_object_state.objects[8].link.link_id, 9);
  EXPECT_EQ(map_object_state.objects[8].link.action_parameter, 30);
}

TEST_F(FloorRecord, FloorTooFullToFileIsRefusedWithALine) {
  // A first, small record is filed so that the refused attempt has something it could damage.
  map_world_state_persist();
  const QvMapSavedFloor before = record();
  // Fills both variable parts: two bytes for each of the 128 creatures and nine for each of the
  // 121 door links.
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) actor(slot, QV_ACTOR_SLOT_PERSISTENT);
  for (int slot = 0; slot < 121; ++slot) place(slot, DOOR, qvtest::map_link(1, 255, 0, 0, 0, 255));
  testing::internal::CaptureStderr();
  map_world_state_persist();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Persisted floor records exceed their capacity"),
            std::string::npos);
  // The old record must be untouched byte for byte, not half overwritten.
  EXPECT_EQ(std::memcmp(record().records, before.records, sizeof before.records), 0);
  // 120 links still fit beside 128 creatures.
  map_object_state.objects[120].object_id = QV_MAP_OBJECT_FREE;
  map_world_state_persist();
  EXPECT_EQ(record().records[57], 128);
}

TEST_F(FloorRecord, FloorNumbersAndDialogueStagesOutOfRangeStop) {
  // Floor 21 is the last number accepted and has its record at index 15 of a separate array. Both
  // 22 and 0 stop the program.
  EXPECT_EQ(&map_saved_floor(21), &map_mod_floor_records[15]);
  EXPECT_DEATH(map_saved_floor(22), "Invalid restored floor");
  EXPECT_DEATH(map_saved_floor(0), "Invalid restored floor");
  // The live dialogue stage is the program's own state, so a bad one is fatal here, while the same
  // value in a stored record is only refused.
  map_runtime_state.events[0].dialogue.stage = 6;
  EXPECT_DEATH(map_world_state_persist(), "Invalid persisted dialogue stage");
}

TEST_F(FloorRecord, LinkChecksByOperation) {
  // The operation decides what each link byte means, so the same number can be valid for one
  // object and not for another.
  struct Case {
    QvMapObjectOperation operation;
    QvMapObjectLink link;
    bool valid;
  } cases[] = {
      {QV_MAP_OBJECT_OP_HINGED_DOOR, qvtest::map_link(0, 189, 0, 0, 0, 0), true},
      {QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER, qvtest::map_link(0, 190, 0, 0, 0, 0), false},
      {QV_MAP_OBJECT_OP_HINGED_DOOR, qvtest::map_link(0, 255, 0, 0, 0, 0), true},
      {QV_MAP_OBJECT_OP_HINGED_CONTAINER, qvtest::map_link(100, 79, 0xFFA0, 0x00FE, 0, 0),
       true},  // byte 0 is not an item
      {QV_MAP_OBJECT_OP_HINGED_CONTAINER, qvtest::map_link(0, 100, 0, 0, 0, 0), false},
      {QV_MAP_OBJECT_OP_ITEM_CONTAINER, qvtest::map_link(79, 160, 0xFFFF, 100, 0, 0),
       true},  // byte 4 is not an item
      {QV_MAP_OBJECT_OP_ITEM_CONTAINER, qvtest::map_link(80, 0, 0, 0, 0, 0), false},
      {QV_MAP_OBJECT_OP_ITEM_CONTAINER, qvtest::map_link(0, 0, 0x9F00, 0, 0, 0),
       false},  // byte 3 is 159
      {QV_MAP_OBJECT_OP_COPY_REGION, qvtest::map_link(0, 4, 0, 0, 0, 0), true},
      {QV_MAP_OBJECT_OP_COPY_REGION, qvtest::map_link(0, 5, 0, 0, 0, 0), false},
      {QV_MAP_OBJECT_OP_EFFECT_SWITCH, qvtest::map_link(0, 47, 0, 0, 0, 0), true},
      {QV_MAP_OBJECT_OP_RELEASE_LONG_SWING, qvtest::map_link(0, 48, 0, 0, 0, 0), false},
      {QV_MAP_OBJECT_OP_GOLD_PICKUP, qvtest::map_link(255, 255, 0xFFFF, -1, 255, 255), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_saved_link_valid(c.operation, c.link), c.valid)
        << int{c.operation} << " " << int{c.link.link_id} << " " << int{c.link.action_parameter};
  }
}

TEST_F(FloorRecord, FloorStepsReapplyTheStoryAtEveryLoad) {
  // The flag belongs to floor 5, yet it changes floor 2, the current floor here. Nothing has been
  // filed, so the changes come from the load step and not from a record.
  map_runtime_state.world_state.floor5.weapon_transformed = QV_MAP_SCRIPT_SET;
  place(9, DOOR, qvtest::map_link(51, 255, 0, 0, 0, 255));
  player_state.progress_state.highest_floor = static_cast<QvFloorId>(3);
  map_restore_floor_state();
  EXPECT_EQ(map_object_state.objects[9].link.link_id, 255);  // link 51 cleared after the weapon scene
  EXPECT_EQ(map_runtime_state.events[0].state, QV_MAP_EVENT_DISABLED);

  player_state.progress_state.current_floor = static_cast<QvFloorId>(5);
  map_runtime_state.world_state.floor5.weapon_transformed = QV_MAP_SCRIPT_UNSET;
  place(9, DOOR, qvtest::map_link(52, 255, 0, 0, 0, 255));
  // Clip 4 is put in first so that the change to 255 can be seen.
  actor_state.definitions.entries[7].action_animations[2] = static_cast<QvAnimationClip>(4);
  map_restore_floor_state();
  EXPECT_EQ(actor_state.definitions.entries[7].action_animations[2], 255);  // the boss waits disarmed
  EXPECT_EQ(map_object_state.objects[9].link.link_id, 52);
  // The same restore is run again with one item added to the player's stock, so the cleared link
  // can only come from that item.
  item_stock[QV_ITEM_STOCK_PLAYER][11] = 1;  // the moonlight sword opens the way
  map_restore_floor_state();
  EXPECT_EQ(map_object_state.objects[9].link.link_id, 255);
}

}  // namespace
