// src/game/items/weapon.cpp: the equipment slots, the equipped weapon and its swing.
#include "src/game/items/weapon.h"

#include <algorithm>

#include "port/ext/online/online.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/session/audio.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/player/player.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/fixed_math.h"

// Keeps the player's equipment ids and records in step and drives the weapon through charging and
// swinging. Equipping stores the id, looks up its record and recalculates the combat stats. While
// idle, each update first runs down a delay and then builds up charge. Beginning an attack commits
// that charge and starts the phase at 0; later updates advance the phase, strike once on the way
// and return to idle. All of this state lives in player_state, so the update has to be called
// repeatedly for a swing to finish.
char weapon_asset_path_template[16] = "WEPON/WEP00.MIM";

namespace {
// Both strike windows in the update are exactly this wide, which is why a swing strikes once. A
// different step could skip a window or strike twice.
constexpr std::int16_t SWING_STEP = 300;
constexpr std::int16_t SWING_END = 4096;
constexpr std::uint8_t CHARGE_DELAY = 10;
constexpr std::uint8_t ITEM_COLICHEMARDE = 3;

QvArmorRecord* worn(std::uint8_t id) { return id == QV_OBJECT_NONE ? nullptr : equipment_armor_record(id); }

// The creature in front of the player at the swing's strike takes the player's blow.
void strike(const QvWeaponRecord& weapon) {
  QvPlayerState& p = player_state;
  MATRIX turn{};
  // Only the heading is used, so looking up or down does not move the strike point.
  qv::matrix_set_rotation_xyz({0, static_cast<std::int16_t>(-p.camera_rotation.vy), 0, 0}, turn);
  const VECTOR offset =
      qv::matrix_apply_rotation(turn, {0, 1000, static_cast<std::int16_t>(weapon.attack_z_offset), 0});
  const int slot = actor_pool_find_overlap(qv::wrap_add(p.camera_position.vx, offset.vx),
                                           qv::wrap_add(p.camera_position.vy, offset.vy),
                                           qv::wrap_add(p.camera_position.vz, offset.vz), 800, 1000);
  if (slot >= 0) {
    // The blow uses the committed charge, because the current one was cleared when the swing
    // began.
    actor_apply_damage(static_cast<std::uint16_t>(slot), p.physical_power, p.cutting_attack, p.striking_attack,
                       p.piercing_attack, p.holy_attack, p.fire_attack, p.attack_charge_state.committed,
                       QV_ACTOR_DAMAGE_CREDIT_PLAYER);
  }
  // The charge and the delay are reset whether or not a creature was hit.
  p.attack_charge_state.current = 0;
  p.weapon_charge_delay = CHARGE_DELAY;
}
}  // namespace

void qv_game_player_set_equipment_slot(QvObjectId id, QvEquipmentSlot slot) {
  QvPlayerState& p = player_state;
  const auto item = static_cast<QvObjectId>(id);
  switch (slot) {
    case QV_EQUIPMENT_SLOT_HEAD: p.equipped_head_armor_id = item; break;
    case QV_EQUIPMENT_SLOT_BODY: p.equipped_body_armor_id = item; break;
    case QV_EQUIPMENT_SLOT_ARM: p.equipped_arm_armor_id = item; break;
    case QV_EQUIPMENT_SLOT_LEG: p.equipped_leg_armor_id = item; break;
    case QV_EQUIPMENT_SLOT_SHIELD: p.equipped_shield_id = item; break;
    case QV_EQUIPMENT_SLOT_ACCESSORY: p.equipped_accessory_id = item; break;
    // QV_EQUIPMENT_SLOT_REFRESH_ONLY lands here: no id changes, but the records and stats below
    // are still rebuilt.
    default: break;
  }
  // An id that is no armour (from a save or a mod) points at no record.
  p.equipped_head_armor_record = worn(p.equipped_head_armor_id);
  p.equipped_body_armor_record = worn(p.equipped_body_armor_id);
  p.equipped_arm_armor_record = worn(p.equipped_arm_armor_id);
  p.equipped_leg_armor_record = worn(p.equipped_leg_armor_id);
  p.equipped_shield_record = worn(p.equipped_shield_id);
  player_recalculate_combat_stats();
}

void qv_game_player_equip_weapon(QvObjectId id) {
  QvPlayerState& p = player_state;
  // Charge built up with the previous weapon does not carry over to the new one.
  p.attack_charge_state.current = 0;
  p.weapon_charge_delay = CHARGE_DELAY;
  // An id past the weapon table (from a save or a mod) empties the slot.
  QvWeaponRecord* record = id == QV_OBJECT_NONE ? nullptr : equipment_weapon_record(id);
  p.equipped_weapon_id = record != nullptr ? static_cast<QvObjectId>(id) : QV_OBJECT_NONE;
  if (record != nullptr) {
    p.equipped_weapon_record = record;
    char* path = weapon_asset_path_template;
    // Writes the two digits of the id into the shared template: id 12 gives WEPON/WEP12.MIM.
    path[9] = static_cast<char>('0' + id / 10);
    path[10] = static_cast<char>('0' + id % 10);
    std::uint64_t size = 0;
    if (p.weapon_model_buffer == nullptr ||
        resource_file_load_into(p.weapon_model_buffer, QV_WEAPON_MODEL_BUFFER_BYTES, path, &size))
      resource_file_fail(path);
    asset_registry_set(QV_WEAPON_MODEL_ASSET_SLOT, p.weapon_model_buffer, size);
  }
  // Drops any swing under way, so it cannot go on with the new weapon.
  p.weapon_attack_phase = QV_WEAPON_ATTACK_IDLE;
  p.weapon_animation_cache = nullptr;
  player_recalculate_combat_stats();
}

// Compares the id with all seven slots. QV_OBJECT_NONE matches an empty weapon slot, so callers
// should pass a real item.
bool qv_game_player_item_is_equipped(QvObjectId id) {
  const QvPlayerState& p = player_state;
  for (std::uint8_t worn_id : {p.equipped_weapon_id, p.equipped_head_armor_id, p.equipped_body_armor_id,
                               p.equipped_shield_id, p.equipped_arm_armor_id, p.equipped_leg_armor_id,
                               p.equipped_accessory_id}) {
    if (worn_id == id) return true;
  }
  return false;
}

void qv_game_player_begin_weapon_attack() {
  QvPlayerState& p = player_state;
  if (p.weapon_attack_phase != QV_WEAPON_ATTACK_IDLE || p.equipped_weapon_id == QV_OBJECT_NONE) return;
  p.weapon_attack_phase = 0;
  sound_ref_play(audio_playback(), player_sound_refs[QV_PLAYER_SOUND_SWING], 127);
  qv::online_sound_made(qv::ONLINE_SOUND_SWING);
  // The charge must be copied and compared with the full value before it is cleared below.
  p.attack_charge_state.committed = p.attack_charge_state.current;
  p.weapon_attack_fully_charged =
      p.attack_charge_state.current == QV_ATTACK_CHARGE_FULL ? QV_WEAPON_ATTACK_FULL_CHARGE : QV_WEAPON_ATTACK_NORMAL_CHARGE;
  p.attack_charge_state.current = 0;
}

void qv_game_player_update_weapon_attack() {
  QvPlayerState& p = player_state;
  const QvWeaponRecord* weapon =
      p.equipped_weapon_id == QV_OBJECT_NONE ? nullptr : equipment_weapon_record(p.equipped_weapon_id);
  if (weapon == nullptr) return;
  if (p.weapon_attack_phase == QV_WEAPON_ATTACK_IDLE) {
    if (p.weapon_charge_delay != 0) {
      --p.weapon_charge_delay;
      return;
    }
    // Growth depends on physical power and the weapon's charge rate. The cap on the next line lets
    // the attack test for a full charge by equality.
    const std::uint16_t grown = static_cast<std::uint16_t>(
        p.attack_charge_state.current + 2 * fixed6_ratio_step(p.physical_power, weapon->charge_rate));
    p.attack_charge_state.current = std::min(grown, QV_ATTACK_CHARGE_FULL);
    return;
  }
  const int phase = p.weapon_attack_phase;
  p.weapon_attack_phase = static_cast<std::int16_t>(phase + SWING_STEP);
  // The phase before this step is tested. It runs 0, 300, 600 and so on, so item 3 strikes at 900,
  // on the fourth update, and other weapons at 3000, on the eleventh.
  const bool in_window =
      p.equipped_weapon_id == ITEM_COLICHEMARDE ? phase >= 700 && phase <= 999 : phase >= 2772 && phase <= 3071;
  if (in_window) strike(*weapon);
  // The last step takes 3900 to 4200, past the end, so a swing lasts 14 updates.
  if (p.weapon_attack_phase >= SWING_END) p.weapon_attack_phase = QV_WEAPON_ATTACK_IDLE;
}
