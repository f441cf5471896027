// src/game/weapon.cpp: the equipped weapon and its swing.
#include "src/game/weapon.h"

#include "src/game/equipment.h"
#include "src/game/player.h"

// For now: takes the weapon's id and record (an id outside the table takes none); no model is loaded.
void qv_game_player_equip_weapon(std::uint8_t id) {
  QvWeaponRecord* record = equipment_weapon_record(id);
  player_state.equipped_weapon_id = record != nullptr ? id : QV_OBJECT_NONE;
  player_state.equipped_weapon_record = record;
  player_state.weapon_attack_phase = -1;
  player_state.weapon_animation_cache = nullptr;
}
