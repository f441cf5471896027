// generated/trampolines_weapon.cpp: trampolines of the weapon's hookable functions.
#include "generated/hook_trampoline.h"
#include "src/game/items/weapon.h"

// Lists the equipment and attack functions for QV_TRAMPOLINE. The slot entry passes the object id
// first and the slot second, in both lists.
QV_TRAMPOLINE(void, player_set_equipment_slot, (QvObjectId id, QvEquipmentSlot slot), (id, slot))
QV_TRAMPOLINE(void, player_equip_weapon, (QvObjectId id), (id))
QV_TRAMPOLINE(bool, player_item_is_equipped, (QvObjectId id), (id))
QV_TRAMPOLINE(void, player_begin_weapon_attack, (), ())
QV_TRAMPOLINE(void, player_update_weapon_attack, (), ())
