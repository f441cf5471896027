// src/game/equipment.cpp: the weapon and armour tables and the floor's items.
#include "src/game/equipment.h"

#include <cstring>

#include "port/ext/mod_content.h"
#include "src/lib/restore_initial_value.h"

// Holds the weapon and armour tables, filled by copying raw bytes over them whole and read through
// lookups that return null for ids outside a table. Each load ends with a reapply call, which must
// follow the copy because the copy overwrites every record.
QvWeaponTable weapon_records;
QvArmorTable armor_records;

void equipment_reset_module_state() {
  qv::restore_initial_value(weapon_records);
  qv::restore_initial_value(armor_records);
}

void weapon_records_load_and_mirror_angles(const std::uint8_t* data) {
  std::memcpy(&weapon_records, data, sizeof weapon_records);
  for (QvWeaponRecord& r : weapon_records.records)
    r.render_rotation.vy = static_cast<std::int16_t>(-r.render_rotation.vy);
  qv::mods_rules_reapply(3);
}

void armor_records_load(const std::uint8_t* data) {
  std::memcpy(&armor_records, data, sizeof armor_records);
  qv::mods_rules_reapply(4);
}

QvWeaponRecord* equipment_weapon_record(std::uint8_t id) {
  return id < QV_WEAPON_RECORD_COUNT ? &weapon_records.records[id] : nullptr;
}

QvArmorRecord* equipment_armor_record(std::uint8_t item) {
  if (item < QV_ITEM_IRON_MASK || item - QV_ITEM_IRON_MASK >= QV_ARMOR_RECORD_COUNT) return nullptr;
  return &armor_records.records[item - QV_ITEM_IRON_MASK];
}

// Adding 1 to b keeps b = 0 from dividing by zero; a = 50, b = 99 gives 3200 / 100 + 1 = 33.
int qv_game_fixed6_ratio_step(int a, int b) { return a * 64 / (b + 1) + 1; }

// For now: no floor item is placed yet.
void item_load_floor_placements(const std::uint8_t*, std::uint64_t) {}
