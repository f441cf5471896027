// src/game/items/equipment.h: the weapon and armour tables and the floor's items.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/game/map/object_id.h"
#include "src/lib/console_types.h"

struct QvWeaponRecord {
  std::uint8_t unknown_00;
  std::uint8_t charge_rate;
  std::uint16_t attack_components[5];  // cutting, striking, piercing, holy, fire
  std::uint16_t hp_regen_interval;
  std::uint16_t mp_regen_interval;
  std::uint16_t projection_distance;
  std::uint16_t attack_z_offset;
  std::uint8_t unknown_14[8];
  QvVec3s render_translation;
  std::uint16_t unknown_22;
  SVECTOR render_rotation;
};
static_assert(sizeof(QvWeaponRecord) == 44);
static_assert(offsetof(QvWeaponRecord, render_translation) == 28);
static_assert(offsetof(QvWeaponRecord, render_rotation) == 36);

struct QvArmorRecord {
  std::uint16_t unknown_00;
  std::uint16_t cutting_defense;
  std::uint16_t striking_defense;
  std::uint16_t piercing_defense;
  std::uint16_t poison_resistance;
  std::uint16_t magic_defense;
  std::uint16_t fire_defense;
  std::uint16_t hp_regen_interval;
  std::uint16_t hp_drain_interval;
  std::uint8_t unknown_12[10];
};
static_assert(sizeof(QvArmorRecord) == 28);

constexpr int QV_WEAPON_RECORD_COUNT = 16;
constexpr int QV_ARMOR_RECORD_COUNT = 42;
struct QvWeaponTable {
  QvWeaponRecord entries[QV_WEAPON_RECORD_COUNT];
};
struct QvArmorTable {
  QvArmorRecord entries[QV_ARMOR_RECORD_COUNT];
};
static_assert(sizeof(QvWeaponTable) == 704);
static_assert(sizeof(QvArmorTable) == 1176);

extern QvWeaponTable weapon_records;
extern QvArmorTable armor_records;

void equipment_reset_module_state();
// `data` holds at least the table's bytes (704 and 1176).
void weapon_records_load_and_mirror_angles(const std::uint8_t* data);
void armor_records_load(const std::uint8_t* data);
// The weapon record of an id, or null outside the table.
QvWeaponRecord* equipment_weapon_record(std::uint8_t id);
// The armour record of an armour item id, or null when the id is no armour.
QvArmorRecord* equipment_armor_record(std::uint8_t item);
// a * 64 / (b + 1) + 1, the step of the charge meters.
int fixed6_ratio_step(int a, int b);  // trampoline
int qv_game_fixed6_ratio_step(int a, int b);
constexpr int QV_FLOOR_ITEM_CAPACITY = 64;
constexpr int QV_FLOOR_ITEM_PLACEMENT_BYTES = 12;

enum QvFloorItemSpriteId : std::uint16_t {
  QV_FLOOR_ITEM_SPRITE_0 = 0,
  QV_FLOOR_ITEM_SPRITE_1 = 1,
  QV_FLOOR_ITEM_SPRITE_2 = 2,
  QV_FLOOR_ITEM_SPRITE_3 = 3,
  QV_FLOOR_ITEM_SPRITE_4 = 4,
  QV_FLOOR_ITEM_SPRITE_5 = 5,
  QV_FLOOR_ITEM_SPRITE_6 = 6,
  QV_FLOOR_ITEM_END = 65535,
};
// The placement byte's high nibble, kept in place.
enum QvFloorItemFacing : std::uint8_t {
  QV_FLOOR_ITEM_FACING_BILLBOARD = 0,
  QV_FLOOR_ITEM_FACING_ZERO_YAW = 16,
  QV_FLOOR_ITEM_FACING_QUARTER_TURN = 32,
  QV_FLOOR_ITEM_FACING_HALF_TURN = 48,
  QV_FLOOR_ITEM_FACING_THREE_QUARTER_TURN = 64,
  QV_FLOOR_ITEM_FACING_50 = 80,
  QV_FLOOR_ITEM_FACING_60 = 96,
  QV_FLOOR_ITEM_FACING_70 = 112,
  QV_FLOOR_ITEM_FACING_80 = 128,
  QV_FLOOR_ITEM_FACING_90 = 144,
  QV_FLOOR_ITEM_FACING_A0 = 160,
  QV_FLOOR_ITEM_FACING_B0 = 176,
  QV_FLOOR_ITEM_FACING_C0 = 192,
  QV_FLOOR_ITEM_FACING_D0 = 208,
  QV_FLOOR_ITEM_FACING_E0 = 224,
  QV_FLOOR_ITEM_FACING_F0 = 240,
};

// An item lying on the floor, drawn as an animated sprite.
struct QvFloorItem {
  QvFloorItemSpriteId base_sprite_index;
  QvFloorItemFacing facing;
  std::uint8_t frame_count;
  std::int32_t position_x, position_y, position_z;
  std::uint8_t animation_frame;
};
static_assert(sizeof(QvFloorItem) == 20);
static_assert(offsetof(QvFloorItem, facing) == 2);
static_assert(offsetof(QvFloorItem, frame_count) == 3);
static_assert(offsetof(QvFloorItem, position_x) == 4);
static_assert(offsetof(QvFloorItem, animation_frame) == 16);

struct QvFloorItemStorage {
  std::uint16_t* count;
  QvFloorItem* items;  // QV_FLOOR_ITEM_CAPACITY of them
};

// Reads a floor's item placement list (12-byte entries, then 0xFFFF) into the storage; `heights` is
// the floor's 100 by 100 height grid. A malformed list stops the program.
void item_load_floor_placements(QvFloorItemStorage storage, const std::uint8_t* heights, const std::uint8_t* data,
                                std::uint64_t size);

struct QvRenderState;
struct QvSpriteQuad;
enum QvSpriteDepthCueMode : std::int32_t;
namespace qv {
struct Projection;
}
// Builds and enqueues one sprite face: quad, size, depth cue, caller's matrix, model matrix, projection.
using QvSpriteCallback = void (*)(const QvSpriteQuad* quad, std::int16_t size, QvSpriteDepthCueMode mode,
                                  const MATRIX* light, const MATRIX* matrix, const qv::Projection* projection);
// Draws a floor item as a sprite facing the viewer or a fixed way, then advances its frame.
void render_floor_item(const QvRenderState& state, const QvSpriteQuad* quads, QvSpriteCallback callback,
                       QvFloorItem& item, const MATRIX* matrix);
