// src/game/map/map_load.cpp: loading and leaving floors, and the saved world: filing the current floor
// into its saved record and putting the record back after the floor's files are loaded.
#include "src/game/map/map_load.h"

#include <cstdio>
#include <cstring>

#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mod_game.h"
#include "port/platform/host/host.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/session/audio.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/items/item_stock.h"
#include "src/game/render/lighting.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_script.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/saves/save_card.h"
#include "src/lib/random.h"
#include "src/lib/restore_initial_value.h"

// Files a floor's characters, creatures, objects and drops into a fixed-size byte record on
// leaving, and puts them back over freshly loaded floor data on return. Writing and reading share
// one layout calculation, because the record's later parts move with the number of creature and
// link entries. On loading, the floor's resources come first, then the record is checked against
// them and restored, links are verified, and story progress is applied on top. A record that fails
// its checks is cleared, and the floor starts as new.
QvMapSavedFloor map_mod_floor_records[QV_MAP_MOD_FLOOR_COUNT];
std::uint32_t map_refused_floor_records = 0;

namespace {

// Byte 0 says whether the record is filed and eight entries of 7 bytes fill bytes 1 to 56, which
// puts the actor count at byte 57.
constexpr int QV_SAVED_EVENT_ENTRY_BYTES = 7;
// One byte for the object slot, then the eight bytes of its link.
constexpr int QV_SAVED_LINK_ENTRY_BYTES = 9;
constexpr int QV_SAVED_GOLD_ENTRY_BYTES = 4;
constexpr int QV_SAVED_ITEM_ENTRY_BYTES = 3;
constexpr int QV_SAVED_LINK_SLOTS = 160;  // object slots whose links are filed
constexpr int QV_SAVED_GOLD_SLOT_COUNT = 10;
constexpr int QV_SAVED_ITEM_SLOT_FIRST = 170;
constexpr int QV_SAVED_ITEM_SLOT_COUNT = 20;
constexpr std::uint8_t QV_OBJECT_BROKEN_CROSS = 92;
constexpr std::uint8_t QV_ACTOR_DEFINITION_BOSS = 7;
constexpr std::uint8_t QV_LINK_WEAPON_SCENE = 51;
constexpr std::uint8_t QV_LINK_SWORD_GATE = 52;
constexpr std::uint8_t QV_LINK_BOSS_DEFEAT = 13;

// Where the variable parts of a filed record lie, for N actor and M link entries.
struct SavedFloorLayout {
  int actor_count;  // N
  int objects;      // 58 + 2N
  int link_count;   // M
  int links;        // 249 + 2N
  int gold;         // 249 + 2N + 9M
  int items;        // 289 + 2N + 9M
  int end;          // 349 + 2N + 9M
};

// With 10 actors and 20 links the object ids start at 78, the links at 269, the gold at 449 and
// the items at 489, and the record ends at 549.
SavedFloorLayout layout_for(int actors, int links) {
  SavedFloorLayout l{};
  l.actor_count = actors;
  l.objects = 58 + 2 * actors;
  l.link_count = links;
  l.links = l.objects + QV_MAP_OBJECT_POOL_SIZE + 1;
  l.gold = l.links + QV_SAVED_LINK_ENTRY_BYTES * links;
  l.items = l.gold + QV_SAVED_GOLD_ENTRY_BYTES * QV_SAVED_GOLD_SLOT_COUNT;
  l.end = l.items + QV_SAVED_ITEM_ENTRY_BYTES * QV_SAVED_ITEM_SLOT_COUNT;
  return l;
}

// The layout a record describes, or false when its counts reach past its 1690 bytes.
bool read_layout(const QvMapSavedFloor& record, SavedFloorLayout& out) {
  const int actors = record.records[57];
  // The link count lies behind the object ids, so its offset is checked before it is read. Even an
  // actor count of 255 puts it at byte 758.
  if (58 + 2 * actors + QV_MAP_OBJECT_POOL_SIZE >= QV_MAP_SAVED_FLOOR_BYTES) return false;
  out = layout_for(actors, record.records[58 + 2 * actors + QV_MAP_OBJECT_POOL_SIZE]);
  return out.end <= QV_MAP_SAVED_FLOOR_BYTES;
}

bool flag_set(QvMapScriptFlag flag) { return flag != QV_MAP_SCRIPT_UNSET; }

QvMapSavedWorld& saved_world() { return map_runtime_state.world_state; }

// Reads the eight bytes in the order qv_game_map_world_state_persist writes them, 16-bit values
// low byte first.
QvMapObjectLink link_from(const std::uint8_t* b) {
  QvMapObjectLink link{};
  link.link_id = b[0];
  link.action_parameter = b[1];
  link.spawn_sequence = static_cast<std::uint16_t>(b[2] | b[3] << 8);
  link.vertical_velocity = static_cast<std::int16_t>(b[4] | b[5] << 8);
  link.linked_notification = static_cast<QvNotificationId>(b[6]);
  link.default_notification = static_cast<QvNotificationId>(b[7]);
  return link;
}

// For these operations the loaded object's parameter wins over the filed one. The test is a range,
// so it relies on their numbers standing together.
bool keeps_loaded_effect_index(std::uint8_t action) {
  return action >= QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING && action <= QV_MAP_OBJECT_OP_EFFECT_SWITCH;
}

// Whether a saved id may stand in slot 0..159 of the loaded floor.
bool identity_fits(int slot, std::uint8_t saved) {
  const std::uint8_t loaded = map_object_state.objects[slot].object_id;
  // A slot may have been emptied since the floor was loaded, or still hold what the floor put
  // there; the cases below are the two accepted changes of identity.
  if (saved == QV_MAP_OBJECT_FREE || saved == loaded) return true;
  if (loaded == QV_MAP_OBJECT_DRY_FOUNTAIN && saved == QV_MAP_OBJECT_FILLED_FOUNTAIN) return true;
  // The broken cross is accepted on floor 1 alone, in the cross's own slot, and once the
  // activation trigger is complete.
  return player_state.progress_state.current_floor == 1 && saved == QV_OBJECT_BROKEN_CROSS &&
         saved_world().floor1.actor_activation_stage == QV_MAP_TRIGGER_COMPLETE &&
         slot == map_floor1_cross_index();
}

// The link must suit both the action of the placed object and the behavior of its definition. An
// id past the definition table is looked up as entry 0, which keeps the index in range.
bool object_link_valid(std::uint8_t object_id, std::uint8_t action, const QvMapObjectLink& link) {
  const std::uint8_t behavior =
      map_object_state.definitions.entries[object_id < QV_MAP_OBJECT_DEFINITION_COUNT ? object_id : 0].behavior_type;
  return map_saved_link_valid(static_cast<QvMapObjectOperation>(action), link) &&
         map_saved_link_valid(static_cast<QvMapObjectOperation>(behavior), link);
}

// Whether a filed record fits the loaded floor: its identities and the links it would leave.
bool record_fits_loaded_floor(const QvMapSavedFloor& record, const SavedFloorLayout& l) {
  const std::uint8_t* ids = record.records + l.objects;
  for (int slot = 0; slot < QV_SAVED_LINK_SLOTS; ++slot) {
    if (!identity_fits(slot, ids[slot])) return false;
  }
  for (int i = 0; i < l.link_count; ++i) {
    const std::uint8_t* entry = record.records + l.links + QV_SAVED_LINK_ENTRY_BYTES * i;
    // The slot byte is used as an index unchecked here; map_saved_floor_within_limits must have
    // passed first.
    const QvMapObject& object = map_object_state.objects[entry[0]];
    QvMapObjectLink link = link_from(entry + 1);
    // Same substitution as in restore_objects, so the link tested is the link that would be
    // stored.
    if (keeps_loaded_effect_index(object.action)) link.action_parameter = object.link.action_parameter;
    const std::uint8_t id = ids[entry[0]];
    // An emptied slot may carry any link, as check_links skips free objects too.
    if (id != QV_MAP_OBJECT_FREE && !object_link_valid(id, object.action, link)) return false;
  }
  return true;
}

// A record from a save file or a co-op peer that breaks the limits, fails the save system's check or
// does not fit the loaded floor is dropped: the floor then loads as if it had never been filed.
bool accept_record(QvMapSavedFloor& record, std::int32_t floor) {
  // A floor never filed is no error: it is neither counted nor reported.
  if (record.records[0] != 1) return false;
  SavedFloorLayout l{};
  // The order matters: the limits are checked first because the last test follows the record's
  // counts and slot numbers as indexes.
  const bool ok = map_saved_floor_within_limits(record) && read_layout(record, l) &&
                  save_system_floor_record_valid(record, &map_object_state.definitions) &&
                  record_fits_loaded_floor(record, l);
  if (ok) return true;
  ++map_refused_floor_records;
  std::fprintf(stderr, "Saved floor %d record refused: it does not fit the loaded floor; the floor starts as new\n",
               static_cast<int>(floor));
  // Clearing also resets byte 0, so the next load takes the floor as never filed and does not
  // report it again.
  std::memset(record.records, 0, sizeof record.records);
  return false;
}

void restore_events(const QvMapSavedFloor& record) {
  map_events_mark_all_active();  // every character's state is written below
  for (int slot = 0; slot < QV_MAP_EVENT_COUNT; ++slot) {
    const std::uint8_t* entry = record.records + 1 + QV_SAVED_EVENT_ENTRY_BYTES * slot;
    QvMapEvent& event = map_runtime_state.events[slot];
    event.state = static_cast<QvMapEventState>(entry[0]);
    event.dialogue.stage_limit = entry[1];
    event.dialogue.stage = entry[2];
    event.dialogue.page = entry[3];
    // Stops before the stage is used as an index below; stages 1 to 5 map to entries 0 to 4, and
    // stage 0 has none.
    if (event.dialogue.stage >= 6) qv::host_fail("Invalid restored dialogue stage");
    // The record holds the last page of the current stage alone; the other stages keep the limits
    // loaded with the floor.
    if (event.dialogue.stage != 0) event.dialogue_pages.last_page[event.dialogue.stage - 1] = entry[4];
    event.dialogue.page_delay = entry[5];
    event.unknown_0d = entry[6];
  }
}

// A drop lands at a random point of its saved cell, on the cell's floor.
void place_drop_in_cell(QvMapObject& object, const std::uint8_t* entry) {
  object.cell_x = entry[0];
  object.cell_z = entry[1];
  // A 15-bit random number is scaled to 0..1999, so the drop stays inside its cell: in cell 7,
  // 16384 gives 14000 + 1000 = 15000.
  object.position.vx = object.cell_x * 2000 + (qv::random_next() * 2000 >> 15);
  object.position.vz = object.cell_z * 2000 + (qv::random_next() * 2000 >> 15);
  object.position.vy = map_floor_height_grid[object.cell_x + object.cell_z * QV_MAP_GRID_SIZE] * -100;
}

// Ids go in before the drops are placed, because an item's model, and so its resting angle, is
// looked up from its id.
void restore_objects(const QvMapSavedFloor& record, const SavedFloorLayout& l) {
  const std::uint8_t* ids = record.records + l.objects;
  map_object_pool_mark_all_used();  // every slot's id is written below
  for (int slot = 0; slot < QV_MAP_OBJECT_POOL_SIZE; ++slot) {
    QvMapObject& object = map_object_state.objects[slot];
    // Slots from 160 on take the saved id without comparison, and so do emptied slots.
    if (slot >= QV_SAVED_LINK_SLOTS || ids[slot] == QV_MAP_OBJECT_FREE) {
      object.object_id = static_cast<QvObjectId>(ids[slot]);
      continue;
    }
    if (!identity_fits(slot, ids[slot])) qv::host_fail("Saved object identity is incompatible with the loaded floor");
    object.object_id = static_cast<QvObjectId>(ids[slot]);
  }
  for (int i = 0; i < l.link_count; ++i) {
    const std::uint8_t* entry = record.records + l.links + QV_SAVED_LINK_ENTRY_BYTES * i;
    QvMapObject& object = map_object_state.objects[entry[0]];
    // Read before the whole link is overwritten, so that the loaded value can be put back.
    const std::uint8_t kept_parameter = object.link.action_parameter;
    object.link = link_from(entry + 1);
    if (keeps_loaded_effect_index(object.action)) object.link.action_parameter = kept_parameter;
  }
  for (int i = 0; i < QV_SAVED_GOLD_SLOT_COUNT; ++i) {
    const std::uint8_t* entry = record.records + l.gold + QV_SAVED_GOLD_ENTRY_BYTES * i;
    // All ten gold slots are written, in use or not, just as they are all filed.
    QvMapObject& object = map_object_state.objects[QV_MAP_OBJECT_GOLD_DROP_FIRST + i];
    place_drop_in_cell(object, entry);
    object.rotation = SVECTOR{0, 0, 0, object.rotation.pad};
    object.link.link_id = entry[2];
    object.link.action_parameter = entry[3];
    object.link.spawn_sequence = 0;
    object.link.vertical_velocity = 0;
  }
  for (int i = 0; i < QV_SAVED_ITEM_SLOT_COUNT; ++i) {
    const std::uint8_t* entry = record.records + l.items + QV_SAVED_ITEM_ENTRY_BYTES * i;
    QvMapObject& object = map_object_state.objects[QV_SAVED_ITEM_SLOT_FIRST + i];
    place_drop_in_cell(object, entry);
    // Models below 43 are tipped by a quarter turn, 1024 of 4096; 43 to 47 stand at 0, and higher
    // ones keep the vx they had.
    const std::uint8_t model = qv::extra_item_model(object.object_id);
    if (model < 43) object.rotation.vx = 1024;  // lies on its side
    else if (model <= 47) object.rotation.vx = 0;
    object.rotation.vz = 0;
    // The yaw was filed in steps of 16: 1000 is stored as 62 and returns as 992.
    object.rotation.vy = static_cast<std::int16_t>(entry[2] << 4);
    object.link.link_id = 0;
    object.link.action_parameter = 0;
    object.link.spawn_sequence = 0;
    object.link.vertical_velocity = 0;
  }
}

void restore_record(const QvMapSavedFloor& record) {
  SavedFloorLayout l{};
  // The result can be ignored because accept_record has already passed this record through the
  // same call.
  read_layout(record, l);
  restore_events(record);
  for (int i = 0; i < l.actor_count; ++i) {
    const std::uint8_t slot = record.records[58 + 2 * i];
    // The record holds either the disabled lifecycle or 0, so other lifecycles are not brought
    // back.
    actor_state.actors[slot].lifecycle = static_cast<QvActorLifecycle>(record.records[59 + 2 * i]);
  }
  restore_objects(record, l);
}

// Runs over the whole pool even when no record was restored, so links that came with the floor's
// own data are checked as well.
void check_links() {
  for (const QvMapObject& object : map_object_state.objects) {
    if (object.object_id == QV_MAP_OBJECT_FREE) continue;
    if (!object_link_valid(object.object_id, object.action, object.link))
      qv::host_fail("Saved object link is incompatible with the loaded floor");
  }
}

void disable_actor_at_tile(std::uint8_t column, std::uint8_t row) {
  const int slot = actor_pool_find_at_tile(column, row);
  // Without a matching actor on the tile nothing happens.
  if (slot >= 0 && slot < QV_ACTOR_POOL_SIZE) actor_state.actors[slot].lifecycle = QV_ACTOR_LIFECYCLE_DISABLED;
}

// Brings the new floor data into line with story progress kept outside the floor's record, so it
// is needed even on a floor without one.
void apply_floor_steps(std::int32_t floor) {
  const QvMapSavedWorld& world = saved_world();
  // Kept with floor 5 but also read for floors 1, 2 and 3, where it clears the same link.
  const bool weapon_transformed = flag_set(world.floor5.weapon_transformed);
  switch (floor) {
    case 1:
      if (flag_set(world.floor1.passage_opened)) map_apply_copy_region(QV_MAP_COPY_FLOOR1_PASSAGE);
      // Until the trigger is complete, the actor at column 7, row 40 is held disabled.
      if (world.floor1.actor_activation_stage != QV_MAP_TRIGGER_COMPLETE)
        disable_actor_at_tile(7, 40);
      if (weapon_transformed) map_object_pool_clear_link(QV_LINK_WEAPON_SCENE);
      break;
    case 2:
      if (weapon_transformed) map_object_pool_clear_link(QV_LINK_WEAPON_SCENE);
      // In co-op the highest floor comes through the co-op helper rather than straight from this
      // player's progress.
      if (qv::coop_highest_floor(static_cast<std::uint8_t>(player_state.progress_state.highest_floor)) >= 3)
        map_runtime_state.events[0].state = QV_MAP_EVENT_DISABLED;
      break;
    case 3:
      if (weapon_transformed) map_object_pool_clear_link(QV_LINK_WEAPON_SCENE);
      if (world.floor3.revealed_piece_count == 4) {
        map_apply_copy_region(QV_MAP_COPY_FLOOR3_REVEAL_FIRST);
        map_apply_copy_region(QV_MAP_COPY_FLOOR3_REVEAL_SECOND);
      }
      break;
    case 5: {
      if (flag_set(world.floor5.character_arrived)) {
        map_runtime_state.events[1].state = QV_MAP_EVENT_ACTIVE;
        // The state was written directly, so the slot has to be marked or the debug check would
        // find an active character without a mark.
        map_events_mark_active(1);
      }
      if (flag_set(world.floor5.boss_encounter_started)) {
        map_apply_copy_region(QV_MAP_COPY_FLOOR5_BOSS_ENCOUNTER);
      } else {
        // This changes the definition itself, so it applies to each actor that uses it.
        QvAnimationClip* clips =
            actor_state.definitions.entries[QV_ACTOR_DEFINITION_BOSS].action_animations;
        for (int index : {2, 8, 9, 10, 11})
          clips[index] = QV_ANIMATION_CLIP_NONE;  // disarmed until the encounter
      }
      const std::uint8_t* carried = item_stock[QV_ITEM_STOCK_PLAYER];
      // Carrying either sword, or having transformed the weapon, is enough to clear the gate's
      // link.
      if (carried[QV_ITEM_DRAGON_SWORD] != 0 || carried[QV_ITEM_MOONLIGHT_SWORD] != 0 || weapon_transformed)
        map_object_pool_clear_link(QV_LINK_SWORD_GATE);
      if (flag_set(world.floor5.boss_defeat)) {
        map_object_pool_trigger_link(QV_LINK_BOSS_DEFEAT);
        for (std::uint16_t definition : {0, 2, 3, 4}) actor_pool_begin_death_by_definition(definition);
      }
      break;
    }
    default:
      break;
  }
}

// Writes bytes into a record, stopping the program rather than writing past its end.
struct RecordWriter {
  QvMapSavedFloor& record;
  int at;
  void put(std::uint8_t value) {
    // Tested before each byte, so a wrong count stops the program instead of overwriting what
    // follows the record.
    if (at >= QV_MAP_SAVED_FLOOR_BYTES) qv::host_fail("Persisted floor records exceed their capacity");
    record.records[at++] = value;
  }
};

// Used both to count actors and to write them; the two passes must agree, or the count byte would
// not match the entries behind it.
bool actor_remembered(const QvActor& actor) {
  return actor.slot_state == QV_ACTOR_SLOT_PERSISTENT || actor.slot_state == QV_ACTOR_SLOT_HOMEBOUND;
}

bool link_filed(const QvMapObject& object) {
  if (object.object_id == QV_MAP_OBJECT_FREE) return false;
  // Decided by the definition's behavior: the listed kinds are filed only when the placed object
  // has an action of its own, other kinds whenever the slot is in use.
  switch (map_object_definition(object).behavior_type) {
    case QV_MAP_OBJECT_OP_SCREEN_IMAGE:
    case QV_MAP_OBJECT_OP_SAVE_POINT:
    case QV_MAP_OBJECT_OP_ITEM_PICKUP:
    case QV_MAP_OBJECT_OP_GOLD_PICKUP:
    case QV_MAP_OBJECT_OP_NONE:
      return object.action != QV_MAP_OBJECT_OP_NONE;
    default:
      return true;
  }
}

}  // namespace

// Floors from 1 up use entry floor - 1 of the saved world, mod floors an array of their own. Any
// other number stops the program.
QvMapSavedFloor& map_saved_floor(std::uint8_t floor) {
  if (floor >= 1 && floor <= QV_MAP_SAVED_FLOOR_COUNT) return saved_world().floors[floor - 1];
  if (floor >= QV_MAP_MOD_FLOOR_FIRST && floor < QV_MAP_MOD_FLOOR_FIRST + QV_MAP_MOD_FLOOR_COUNT)
    return map_mod_floor_records[floor - QV_MAP_MOD_FLOOR_FIRST];
  qv::host_fail("Invalid restored floor");
}

// Looks at the record alone, so it can run before the floor is loaded. It covers the values later
// used as indexes: stages, actor slots, object slots and drop cells.
bool map_saved_floor_within_limits(const QvMapSavedFloor& record) {
  if (record.records[0] != 1) return true;  // never filed: nothing is read
  SavedFloorLayout l{};
  if (!read_layout(record, l)) return false;
  for (int slot = 0; slot < QV_MAP_EVENT_COUNT; ++slot) {
    if (record.records[1 + QV_SAVED_EVENT_ENTRY_BYTES * slot + 2] > QV_MAP_EVENT_STAGE_COUNT)
      return false;
  }
  for (int i = 0; i < l.actor_count; ++i) {
    if (record.records[58 + 2 * i] >= QV_ACTOR_POOL_SIZE) return false;
  }
  for (int i = 0; i < l.link_count; ++i) {
    if (record.records[l.links + QV_SAVED_LINK_ENTRY_BYTES * i] >= QV_MAP_OBJECT_POOL_SIZE)
      return false;
  }
  for (int i = 0; i < QV_SAVED_GOLD_SLOT_COUNT; ++i) {
    const std::uint8_t* entry = record.records + l.gold + QV_SAVED_GOLD_ENTRY_BYTES * i;
    // These two bytes pick a cell of the 100 by 100 height grid when the drop is placed.
    if (entry[0] >= QV_MAP_GRID_SIZE || entry[1] >= QV_MAP_GRID_SIZE) return false;
  }
  for (int i = 0; i < QV_SAVED_ITEM_SLOT_COUNT; ++i) {
    const std::uint8_t* entry = record.records + l.items + QV_SAVED_ITEM_ENTRY_BYTES * i;
    if (entry[0] >= QV_MAP_GRID_SIZE || entry[1] >= QV_MAP_GRID_SIZE) return false;
  }
  return true;
}

void qv_game_map_world_state_persist() {
  const std::int32_t floor = player_state.progress_state.current_floor;
  QvMapSavedFloor& record = map_saved_floor(static_cast<std::uint8_t>(floor));
  for (const QvMapEvent& event : map_runtime_state.events) {
    // Checked for all characters before the first byte is written, so a bad stage cannot leave a
    // half-written record.
    if (event.dialogue.stage > QV_MAP_EVENT_STAGE_COUNT) qv::host_fail("Invalid persisted dialogue stage");
  }
  int actors = 0, links = 0;
  // Actors and links are counted ahead of writing, because their numbers decide whether the record
  // fits.
  for (const QvActor& actor : actor_state.actors) actors += actor_remembered(actor) ? 1 : 0;
  for (int slot = 0; slot < QV_SAVED_LINK_SLOTS; ++slot) links += link_filed(map_object_state.objects[slot]) ? 1 : 0;
  const SavedFloorLayout l = layout_for(actors, links);
  // Without actors 149 links fill the record exactly, 349 + 9 * 149 = 1690; one more link, or a
  // single actor beside them, is too much.
  if (l.end > QV_MAP_SAVED_FLOOR_BYTES) {
    // A floor with this many remembered creatures and links cannot be filed; its last record stays.
    std::fprintf(stderr, "Persisted floor records exceed their capacity: floor %d is not filed (%d creatures, %d links)\n",
                 static_cast<int>(floor), actors, links);
    return;
  }

  RecordWriter out{record, 0};
  // Marks the record as filed; from here on the order of the writes must match layout_for.
  out.put(1);
  for (const QvMapEvent& event : map_runtime_state.events) {
    const QvDialogueState& d = event.dialogue;
    out.put(event.state);
    out.put(d.stage_limit);
    out.put(d.stage);
    out.put(d.page);
    // The page limit goes along with its stage; stage 0 has no limit to file, so a 0 holds the
    // place.
    out.put(d.stage != 0 ? event.dialogue_pages.last_page[d.stage - 1] : 0);
    out.put(d.page_delay);
    out.put(event.unknown_0d);
  }
  out.put(static_cast<std::uint8_t>(actors));
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
    const QvActor& actor = actor_state.actors[slot];
    if (!actor_remembered(actor)) continue;
    out.put(static_cast<std::uint8_t>(slot));
    // Reduced to disabled or not; the slot number before it is needed because skipped actors leave
    // gaps.
    out.put(actor.lifecycle == QV_ACTOR_LIFECYCLE_DISABLED ? QV_ACTOR_LIFECYCLE_DISABLED : 0);
  }
  // Ids are written for the full pool in slot order, free slots included, so they need no slot
  // number.
  for (const QvMapObject& object : map_object_state.objects) out.put(object.object_id);
  out.put(static_cast<std::uint8_t>(links));
  for (int slot = 0; slot < QV_SAVED_LINK_SLOTS; ++slot) {
    const QvMapObject& object = map_object_state.objects[slot];
    if (!link_filed(object)) continue;
    const QvMapObjectLink& link = object.link;
    // Taken as unsigned so that the two bytes carry the exact bit pattern: a velocity of -2 is
    // filed as 0xFE, 0xFF.
    const auto spawn = static_cast<std::uint16_t>(link.spawn_sequence);
    const auto fall = static_cast<std::uint16_t>(link.vertical_velocity);
    out.put(static_cast<std::uint8_t>(slot));
    for (std::uint8_t b :
         {link.link_id, link.action_parameter, static_cast<std::uint8_t>(spawn),
          static_cast<std::uint8_t>(spawn >> 8), static_cast<std::uint8_t>(fall),
          static_cast<std::uint8_t>(fall >> 8), std::uint8_t{link.linked_notification},
          std::uint8_t{link.default_notification}})
      out.put(b);
  }
  for (int i = 0; i < QV_SAVED_GOLD_SLOT_COUNT; ++i) {
    const QvMapObject& object = map_object_state.objects[QV_MAP_OBJECT_GOLD_DROP_FIRST + i];
    out.put(static_cast<std::uint8_t>(object.cell_x));
    out.put(static_cast<std::uint8_t>(object.cell_z));
    out.put(object.link.link_id);
    out.put(object.link.action_parameter);
  }
  for (int i = 0; i < QV_SAVED_ITEM_SLOT_COUNT; ++i) {
    const QvMapObject& object = map_object_state.objects[QV_SAVED_ITEM_SLOT_FIRST + i];
    out.put(static_cast<std::uint8_t>(object.cell_x));
    out.put(static_cast<std::uint8_t>(object.cell_z));
    // Dropping the low four bits lets a yaw of 0..4095 fit one byte.
    out.put(static_cast<std::uint8_t>(object.rotation.vy >> 4));
  }
}

bool qv_game_map_saved_link_valid(QvMapObjectOperation operation, QvMapObjectLink link) {
  // Containers use the link's bytes as item ids, across its 16-bit fields, so the link is laid out
  // as bytes in its filed order.
  const std::uint8_t b[8] = {link.link_id,
                             link.action_parameter,
                             static_cast<std::uint8_t>(link.spawn_sequence),
                             static_cast<std::uint8_t>(link.spawn_sequence >> 8),
                             static_cast<std::uint8_t>(link.vertical_velocity),
                             static_cast<std::uint8_t>(static_cast<std::uint16_t>(link.vertical_velocity) >> 8),
                             link.linked_notification,
                             link.default_notification};
  const auto is_item = [](std::uint8_t id) { return id < 80 || id >= 160; };  // 160..254, and 255 empty
  switch (operation) {
    case QV_MAP_OBJECT_OP_HINGED_DOOR:
    case QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER:
      return link.action_parameter < QV_MAP_OBJECT_POOL_SIZE || link.action_parameter == QV_MAP_OBJECT_NO_PARTNER;
    case QV_MAP_OBJECT_OP_HINGED_CONTAINER:
      // The four items of a hinged container start at byte 1, those of an item container at byte
      // 0.
      return is_item(b[1]) && is_item(b[2]) && is_item(b[3]) && is_item(b[4]);
    case QV_MAP_OBJECT_OP_ITEM_CONTAINER:
      return is_item(b[0]) && is_item(b[1]) && is_item(b[2]) && is_item(b[3]);
    case QV_MAP_OBJECT_OP_COPY_REGION:
      return link.action_parameter < QV_MAP_COPY_REGION_COUNT || link.action_parameter == QV_MAP_COPY_REGION_NONE;
    case QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING:
    case QV_MAP_OBJECT_OP_RELEASE_LONG_SWING:
    case QV_MAP_OBJECT_OP_EFFECT_SWITCH:
      return link.action_parameter < 48;
    default:
      return true;
  }
}

// Needs the floor's resources in place. Story steps come last so that they override both the
// loaded data and the restored record, for instance a character's state.
void map_restore_floor_state() {
  const std::int32_t floor = player_state.progress_state.current_floor;
  QvMapSavedFloor& record = map_saved_floor(static_cast<std::uint8_t>(floor));
  if (accept_record(record, floor)) restore_record(record);
  check_links();
  apply_floor_steps(floor);
}

// Runs after the story steps, so a character they have just made active gets its stage as well,
// and one they disabled is passed over.
void map_refresh_dialogue_stages() {
  for (QvMapEvent& event : map_runtime_state.events) {
    if (event.state == QV_MAP_EVENT_ACTIVE) map_event_refresh_dialogue_stage(&event);
  }
}

// The mods are told last, when the restored floor, its dialogue stages and its textures are ready.
void qv_game_map_load_floor() {
  const std::int32_t floor = player_state.progress_state.current_floor;
  map_resources_load(static_cast<QvFloorId>(floor), player_state.map_variant);
  map_restore_floor_state();
  map_refresh_dialogue_stages();
  render_prepare_actor_textures(static_cast<QvFloorId>(floor));
  game_graphics_runtime.hud_model_color_matrix = color_matrix_table[QV_GAME_COLOR_WHITE];
  qv::mods_floor_loaded(static_cast<std::uint8_t>(floor), player_state.map_variant);
}

void qv_game_map_load_floor_wrapper() { map_load_floor(); }

void qv_game_map_unload_floor() {
  qv::coop_floor_unloading();
  animation_cache_release_all();
  audio_close_vab(&audio_state);
  // Files under current_floor, so that number must still name the floor being left, with its pools
  // intact.
  map_world_state_persist();
}

// Covers the mod floors' records; those of the built-in floors lie in map_runtime_state and are
// reset with the map events.
void map_load_reset_module_state() {
  qv::restore_initial_value(map_mod_floor_records);
  qv::restore_initial_value(map_refused_floor_records);
}
