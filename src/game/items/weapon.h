// src/game/items/weapon.h: the equipment slots, the equipped weapon and its swing.
#pragma once
#include <cstdint>

#include "src/game/map/object_id.h"

// Names the equipment slots and the limits shared by the weapon code, and declares the calls that
// equip items, start a swing and advance it.
enum QvEquipmentSlot : std::uint8_t {
  QV_EQUIPMENT_SLOT_HEAD = 0,
  QV_EQUIPMENT_SLOT_BODY = 1,
  QV_EQUIPMENT_SLOT_ARM = 2,
  QV_EQUIPMENT_SLOT_LEG = 3,
  QV_EQUIPMENT_SLOT_SHIELD = 4,
  QV_EQUIPMENT_SLOT_ACCESSORY = 5,
  QV_EQUIPMENT_SLOT_REFRESH_ONLY = 255,
};

constexpr std::uint64_t QV_WEAPON_MODEL_BUFFER_BYTES = 0xC000;
constexpr int QV_WEAPON_MODEL_ASSET_SLOT = 20;
// Negative because phase 0 is already the first step of a swing.
constexpr std::int16_t QV_WEAPON_ATTACK_IDLE = -1;
// Charge is capped at exactly this value, and a swing counts as fully charged only when it equals
// it.
constexpr std::uint16_t QV_ATTACK_CHARGE_FULL = 5000;

// "WEPON/WEP00.MIM"; characters 9 and 10 take the weapon id's digits.
extern char weapon_asset_path_template[16];

void player_set_equipment_slot(QvObjectId id, QvEquipmentSlot slot);  // trampoline
void qv_game_player_set_equipment_slot(QvObjectId id, QvEquipmentSlot slot);
void player_equip_weapon(QvObjectId id);  // trampoline
void qv_game_player_equip_weapon(QvObjectId id);
bool player_item_is_equipped(QvObjectId id);  // trampoline
bool qv_game_player_item_is_equipped(QvObjectId id);
void player_begin_weapon_attack();  // trampoline
void qv_game_player_begin_weapon_attack();
void player_update_weapon_attack();  // trampoline
void qv_game_player_update_weapon_attack();
