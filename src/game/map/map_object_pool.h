// src/game/map/map_object_pool.h: the floor's map objects: their definitions, the pool of 190 slots,
// its loading and clearing, geometric queries, door collision edges and map copy regions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/session/notify.h"
#include "src/game/map/object_id.h"
#include "src/game/map/pool_slots.h"
#include "src/lib/console_types.h"

constexpr int QV_MAP_OBJECT_POOL_SIZE = 190;
constexpr int QV_MAP_OBJECT_DEFINITION_COUNT = 255;
constexpr int QV_MAP_OBJECT_DISC_DEFINITION_COUNT = 160;
constexpr int QV_MAP_OBJECT_MOD_DEFINITION_SOURCE = 43;  // the entry the mods' item ids copy
constexpr QvObjectId QV_MAP_OBJECT_FREE = QV_OBJECT_NONE;
constexpr std::uint8_t QV_MAP_OBJECT_LINK_NONE = 255;
constexpr std::uint8_t QV_MAP_OBJECT_LINK_REPEATS = 0x80;  // a link that can fire again
constexpr std::uint8_t QV_MAP_OBJECT_NO_PARTNER = 255;

// Drop slots: ten each, from these first slots.
constexpr int QV_MAP_OBJECT_GOLD_DROP_FIRST = 160;
constexpr int QV_MAP_OBJECT_DEFINITION_DROP_FIRST = 170;
constexpr int QV_MAP_OBJECT_PLACEMENT_DROP_FIRST = 180;
constexpr int QV_MAP_OBJECT_DROP_SLOT_COUNT = 10;

enum QvMapObjectOperation : std::uint8_t {
  QV_MAP_OBJECT_OP_HINGED_DOOR = 0,
  QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER = 1,
  QV_MAP_OBJECT_OP_LIFT_DOOR = 2,
  QV_MAP_OBJECT_OP_03 = 3,
  QV_MAP_OBJECT_OP_HINGED_CONTAINER = 8,
  QV_MAP_OBJECT_OP_ITEM_CONTAINER = 9,
  QV_MAP_OBJECT_OP_COPY_REGION = 10,
  QV_MAP_OBJECT_OP_RESTORE_POINT = 11,
  QV_MAP_OBJECT_OP_REVEAL_MAP_PIECE = 12,
  QV_MAP_OBJECT_OP_SCREEN_IMAGE = 13,
  QV_MAP_OBJECT_OP_SAVE_POINT = 14,
  QV_MAP_OBJECT_OP_ITEM_PICKUP = 64,
  QV_MAP_OBJECT_OP_GOLD_PICKUP = 65,
  QV_MAP_OBJECT_OP_PROJECTILE_EMITTER = 80,
  QV_MAP_OBJECT_OP_RELEASE_ORBIT_OR_SHORT_SWING = 81,
  QV_MAP_OBJECT_OP_RELEASE_LONG_SWING = 82,
  QV_MAP_OBJECT_OP_EFFECT_SWITCH = 83,
  QV_MAP_OBJECT_OP_FALL_AND_TIP = 96,
  QV_MAP_OBJECT_OP_FALL_AND_SPIN = 97,
  QV_MAP_OBJECT_OP_BOUNCE = 98,
  QV_MAP_OBJECT_OP_NONE = 255,
  QV_MAP_OBJECT_OP_HINGED_DOOR_END = 2,
  QV_MAP_OBJECT_OP_LINK_TRIGGER_END = 8,
  QV_MAP_OBJECT_OP_LINK_CLEAR_LAST = 8,
};

enum QvMapObjectDropSource : std::uint8_t {
  QV_MAP_OBJECT_DROP_FROM_PLACEMENT = 0,
  QV_MAP_OBJECT_DROP_FROM_DEFINITION = 1,
};

enum QvMapCopyRegionId : std::uint8_t {
  QV_MAP_COPY_FLOOR1_GRAVESTONE = 0,
  QV_MAP_COPY_FLOOR1_PASSAGE = 1,
  QV_MAP_COPY_FLOOR3_REVEAL_FIRST = 2,
  QV_MAP_COPY_FLOOR3_REVEAL_SECOND = 3,
  QV_MAP_COPY_FLOOR5_BOSS_ENCOUNTER = 4,
  QV_MAP_COPY_REGION_NONE = 255,
};
constexpr int QV_MAP_COPY_REGION_COUNT = 5;

struct QvMapObjectDefinition {
  QvMapObjectOperation behavior_type;
  std::uint8_t unknown_01;
  std::uint16_t collision_radius;  // 0: the object does not block
  std::uint16_t interaction_radius;
  std::uint8_t unknown_06[2];
};
static_assert(sizeof(QvMapObjectDefinition) == 8);
static_assert(offsetof(QvMapObjectDefinition, collision_radius) == 2);
static_assert(offsetof(QvMapObjectDefinition, interaction_radius) == 4);

struct QvMapObjectDefinitionTable {
  QvMapObjectDefinition entries[QV_MAP_OBJECT_DEFINITION_COUNT];  // by object id
};
static_assert(sizeof(QvMapObjectDefinitionTable) == 2040);

// The definitions as the common file stores them.
struct QvMapObjectDiscDefinitions {
  QvMapObjectDefinition entries[QV_MAP_OBJECT_DISC_DEFINITION_COUNT];
};
static_assert(sizeof(QvMapObjectDiscDefinitions) == 1280);

// Per-kind parameters: a door's link and partner slot, a copy region id, an emitter's effect
// record and owner byte, a drop's number and fall speed, a gold amount, a container's items.
struct QvMapObjectLink {
  std::uint8_t link_id;
  std::uint8_t action_parameter;
  std::uint16_t spawn_sequence;
  std::int16_t vertical_velocity;
  QvNotificationId linked_notification;
  QvNotificationId default_notification;
};
static_assert(sizeof(QvMapObjectLink) == 8);
static_assert(offsetof(QvMapObjectLink, spawn_sequence) == 2);
static_assert(offsetof(QvMapObjectLink, vertical_velocity) == 4);
static_assert(offsetof(QvMapObjectLink, linked_notification) == 6);

struct QvMapObject {
  QvObjectId object_id;  // QV_OBJECT_NONE (255) = free slot
  std::uint8_t unknown_01;
  std::uint16_t cell_x;
  std::uint16_t cell_z;
  std::uint8_t unknown_06[2];
  VECTOR position;
  SVECTOR rotation;  // vx pitch (tipping drops), vy yaw, vz roll
  QvMapObjectLink link;
  QvMapObjectOperation action;  // QV_MAP_OBJECT_OP_NONE (255) = idle
  std::uint8_t unknown_29;
  std::uint16_t action_timer;
};
static_assert(sizeof(QvMapObject) == 44);
static_assert(offsetof(QvMapObject, cell_x) == 2);
static_assert(offsetof(QvMapObject, cell_z) == 4);
static_assert(offsetof(QvMapObject, position) == 8);
static_assert(offsetof(QvMapObject, rotation) == 24);
static_assert(offsetof(QvMapObject, link) == 32);
static_assert(offsetof(QvMapObject, action) == 40);
static_assert(offsetof(QvMapObject, unknown_29) == 41);
static_assert(offsetof(QvMapObject, action_timer) == 42);

struct QvMapObjectState {
  QvMapObjectDefinitionTable definitions;
  QvMapObject objects[QV_MAP_OBJECT_POOL_SIZE];
  std::uint8_t unknown_25a8[10];
  std::uint16_t gold_drop_sequence;        // number of the next gold drop
  std::uint16_t definition_drop_sequence;  // of the next drop chosen from an actor definition
  std::uint16_t placement_drop_sequence;   // of the next drop given by an actor placement
};
static_assert(sizeof(QvMapObjectState) == 10416);
static_assert(offsetof(QvMapObjectState, objects) == 2040);
static_assert(offsetof(QvMapObjectState, unknown_25a8) == 10400);
static_assert(offsetof(QvMapObjectState, gold_drop_sequence) == 10410);
static_assert(offsetof(QvMapObjectState, definition_drop_sequence) == 10412);
static_assert(offsetof(QvMapObjectState, placement_drop_sequence) == 10414);

// A block of cells copied into another place of the map (cells).
struct QvMapCopyRegion {
  std::uint8_t source_x, source_z;
  std::uint8_t destination_x, destination_z;
  std::uint8_t width, height;
};
static_assert(sizeof(QvMapCopyRegion) == 6);

extern QvMapObjectState map_object_state;
extern QvMapCopyRegion map_copy_regions[QV_MAP_COPY_REGION_COUNT];
// The slots that may hold an object (see pool_slots.h): a write that gives a slot an object id
// marks it with map_object_pool_mark_used, one that replaces the whole pool (a reset, a restore,
// a raw write) with map_object_pool_mark_all_used.
extern QvPoolSlotMarks map_object_pool_used;

inline bool map_object_slot_used(int slot) { return map_object_state.objects[slot].object_id != QV_MAP_OBJECT_FREE; }
void map_object_pool_mark_used(int slot);  // slots outside the pool are left alone
void map_object_pool_mark_all_used();
// In a debug build, stops the program when a used slot is not marked.
inline void map_object_pool_check_marks() {
  if constexpr (QV_POOL_SLOT_CHECKS)
    pool_slots_check(map_object_pool_used, QV_MAP_OBJECT_POOL_SIZE, map_object_slot_used, "map objects");
}

// The definition of an object's id (the table covers every id but 255, the free mark).
inline const QvMapObjectDefinition& map_object_definition(const QvMapObject& object) {
  return map_object_state.definitions.entries[object.object_id < QV_MAP_OBJECT_DEFINITION_COUNT
                                                  ? object.object_id
                                                  : QV_MAP_OBJECT_DEFINITION_COUNT - 1];
}

// The common file's 160 definitions (1280 bytes); the mods' ids 160..254 copy entry 43.
void map_object_definitions_load(const std::uint8_t* data);
// The floor's object placement chunk; undecodable placements stop the program.
void map_object_pool_load(const std::uint8_t* data, std::uint64_t size);

void map_object_pool_clear();  // trampoline
void qv_game_map_object_pool_clear();
void map_apply_copy_region(QvMapCopyRegionId region_id);  // trampoline
void qv_game_map_apply_copy_region(QvMapCopyRegionId region_id);
// Writes the kind into the collision grid on the cells a door covers at that quadrant yaw.
void map_object_mark_collision_edge(const QvMapObject* object, QvMapCellKind cell_kind,
                                    unsigned short yaw);  // trampoline
void qv_game_map_object_mark_collision_edge(const QvMapObject* object, QvMapCellKind cell_kind,
                                            unsigned short yaw);
// What stands where a hinged door swings shut (kind QvCollisionKind::None when free).
QvCollisionResult map_object_probe_door_closing(const QvMapObject* object, unsigned short yaw);  // trampoline
QvCollisionResult qv_game_map_object_probe_door_closing(const QvMapObject* object, unsigned short yaw);
// The XZ distance when the point lies within max_distance on both axes and in length, else -1.
int map_object_distance_to_point(const QvMapObject* object, int point_x, int point_z,
                                 int max_distance);  // trampoline
int qv_game_map_object_distance_to_point(const QvMapObject* object, int point_x, int point_z,
                                         int max_distance);
// The first slot of a blocking object whose radius plus the padding reaches the point, or -1.
int map_object_pool_find_near_point(int point_x, int point_z, int radius_padding);  // trampoline
int qv_game_map_object_pool_find_near_point(int point_x, int point_z, int radius_padding);
// The same answer found by looking at every slot in turn, as the query does outside the pass.
int map_object_pool_scan_near_point(int point_x, int point_z, int radius_padding);

void map_object_pool_reset_module_state();
