// tests/game/items/weapon_test.cpp: equipment slots, the weapon's model file and record, and the swing:
// its charge, its strike on the creature in front and its end.
#include "src/game/items/weapon.h"

#include <string>

#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"
#include "tests/support/actor_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weapon_models.h"

namespace {
// The pointer looks into the string's own storage, so the string must outlive its use; callers
// keep it in a named local.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Gives each test an open floor, a fixed random seed, its own directory of weapon models and known
// records for weapons 3 and 5. Tests equip a weapon, then drive the charge and swing one
// player_update_weapon_attack call at a time.
class Weapon : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_open_floor();
    qv::random_seed(3);
    qvtest::write_weapon_models(dir.path());
    // The models must already be written and the root must point at them before a test equips
    // anything, because equipping reads the model file.
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    equipment_reset_module_state();
    player_state.weapon_model_buffer = qvtest::weapon_model_buffer();
    weapon_records.entries[3].charge_rate = 63;
    weapon_records.entries[5].charge_rate = 63;
    weapon_records.entries[5].attack_components[0] = 40;
    // The field is unsigned: -1200 is stored modulo 65536 as 64336, the same 16 bits as the signed
    // value.
    weapon_records.entries[5].attack_z_offset =
        static_cast<std::uint16_t>(-1200);  // ahead of the eye
  }
  // The records and equipment are globals that outlive the fixture, so the values set above are
  // reset for whichever test runs next. The directory member is destroyed only after this.
  void TearDown() override { equipment_reset_module_state(); }

  // A creature standing 1200 ahead of the player, who faces angle 0 (toward negative z).
  static QvActor& creature_ahead() {
    // Definitions are loaded before the placements, and slot 0 is initialized last; only then is
    // the creature's position read to place the player. The eye is 1200 behind it in z, matching
    // weapon 5's attack offset of -1200, and 1500 above its feet.
    const std::string d = qvtest::actor_definitions_chunk({qvtest::walking_actor_definition()});
    actor_definitions_load(bytes(d), d.size());
    const std::string p = qvtest::actor_placements_chunk({{QV_ACTOR_SLOT_PERSISTENT, 0, 0, 0, 50, 50}});
    actor_pool_load_placements(bytes(p), p.size());
    actor_initialize_slot(0);
    QvActor& a = actor_state.actors[0];
    player_state.camera_position = {a.position.vx, a.position.vy - 1500, a.position.vz + 1200, 0};
    player_state.foot_height = a.position.vy;
    player_state.camera_rotation = {0, 0, 0, 0};
    return a;
  }

  qvtest::TempDir dir;
};

// The item id is written into the path template as two digits, so 7 becomes WEP07. The buffer is
// compared only over the file's own length, as nothing is known of the bytes after it.
TEST_F(Weapon, EquippingLoadsTheWeaponsModelFileAndItsRecord) {
  player_equip_weapon(QvObjectId{7});
  EXPECT_EQ(player_state.equipped_weapon_id, 7);
  EXPECT_EQ(player_state.equipped_weapon_record, &weapon_records.entries[7]);
  EXPECT_EQ(std::string(weapon_asset_path_template), "WEPON/WEP07.MIM");
  const std::string file = qvtest::read_file(dir.path() / "QV/WEPON/WEP07.MIM");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(player_state.weapon_model_buffer), file.size()), file);
  player_equip_weapon(QvObjectId{11});
  EXPECT_EQ(std::string(weapon_asset_path_template), "WEPON/WEP11.MIM");
  EXPECT_EQ(player_state.weapon_charge_delay, 10);

  // A phase other than -1 stands for a running swing, so the -1 expected below must come from
  // unequipping.
  player_state.weapon_attack_phase = 600;
  player_equip_weapon(QV_OBJECT_NONE);  // empties the slot, keeps the record, ends the swing
  EXPECT_EQ(player_state.equipped_weapon_id, QV_OBJECT_NONE);
  EXPECT_EQ(player_state.equipped_weapon_record, &weapon_records.entries[11]);
  EXPECT_EQ(player_state.weapon_attack_phase, -1);
  player_equip_weapon(QvObjectId{40});  // past the table, as a damaged save may hold
  EXPECT_EQ(player_state.equipped_weapon_id, QV_OBJECT_NONE);
}

// An armour id maps to its record by subtracting QV_ITEM_IRON_MASK, so the mask plus 2 selects
// entry 2. The other slots are emptied first because ids left in player_state could add to the
// defence total; the shield's 4 alone yields 8.
TEST_F(Weapon, SlotsPointAtTheArmourRecordsAndRefreshOnlyKeepsTheIds) {
  armor_records.entries[2].cutting_defense = 4;
  player_state.equipped_head_armor_id = player_state.equipped_body_armor_id = QV_OBJECT_NONE;
  player_state.equipped_shield_id = player_state.equipped_arm_armor_id = QV_OBJECT_NONE;
  player_state.equipped_leg_armor_id = player_state.equipped_accessory_id = QV_OBJECT_NONE;
  player_set_equipment_slot(static_cast<QvObjectId>(QV_ITEM_IRON_MASK + 2), QV_EQUIPMENT_SLOT_SHIELD);
  EXPECT_EQ(player_state.equipped_shield_id, QV_ITEM_IRON_MASK + 2);
  EXPECT_EQ(player_state.equipped_shield_record, &armor_records.entries[2]);
  EXPECT_EQ(player_state.cutting_defense, 8);
  EXPECT_TRUE(player_item_is_equipped(static_cast<QvObjectId>(QV_ITEM_IRON_MASK + 2)));
  EXPECT_FALSE(player_item_is_equipped(static_cast<QvObjectId>(QV_ITEM_IRON_MASK + 3)));
  // Writing the id directly bypasses the slot setter, so the refresh meets an id that has no
  // armour record. It must clear the record pointer yet leave the id.
  player_state.equipped_head_armor_id = static_cast<QvObjectId>(250);  // no armour: no record
  player_set_equipment_slot(QvObjectId{0}, QV_EQUIPMENT_SLOT_REFRESH_ONLY);
  EXPECT_EQ(player_state.equipped_head_armor_record, nullptr);
  EXPECT_EQ(player_state.equipped_shield_record, &armor_records.entries[2]);
  EXPECT_EQ(player_state.equipped_head_armor_id, 250);
}

// Equipping sets a delay of 10, so ten updates add nothing and the eleventh adds the first 202.
// Thirty more would reach 6262, but the charge stops at 5000. Beginning a swing moves the current
// charge to committed and restarts it from 0.
TEST_F(Weapon, ChargeWaitsOutTheDelayThenGrowsToFull) {
  player_equip_weapon(QvObjectId{3});
  player_state.physical_power = 100;
  for (int i = 0; i < 10; ++i) player_update_weapon_attack();
  EXPECT_EQ(player_state.attack_charge_state.current, 0);
  player_update_weapon_attack();
  EXPECT_EQ(player_state.attack_charge_state.current, 202);  // 2 x (100 x 64 / 64 + 1)
  for (int i = 0; i < 30; ++i) player_update_weapon_attack();
  EXPECT_EQ(player_state.attack_charge_state.current, 5000);
  player_begin_weapon_attack();
  EXPECT_EQ(player_state.weapon_attack_fully_charged, QV_WEAPON_ATTACK_FULL_CHARGE);
  EXPECT_EQ(player_state.attack_charge_state.committed, 5000);
  EXPECT_EQ(player_state.attack_charge_state.current, 0);

  // Setting the phase to -1 ends the swing by hand, since a new one is refused while another runs.
  // The charge of 4999 then checks that one point below the cap no longer counts as full.
  player_state.weapon_attack_phase = -1;
  player_state.attack_charge_state.current = 4999;
  player_begin_weapon_attack();
  EXPECT_EQ(player_state.weapon_attack_fully_charged, QV_WEAPON_ATTACK_NORMAL_CHARGE);
  player_state.attack_charge_state.current = 77;
  player_begin_weapon_attack();  // a swing runs: nothing
  EXPECT_EQ(player_state.attack_charge_state.committed, 4999);
  EXPECT_EQ(player_state.attack_charge_state.current, 77);
}

// In steps of 300, fourteen updates run phases 0 to 3900, and phase 3000 is the eleventh. Health
// must hold before it, drop during it and stay put through the remaining phases.
TEST_F(Weapon, TheSwingStrikesTheCreatureInFrontOnceAndEndsAfterFourteenSteps) {
  QvActor& target = creature_ahead();
  player_equip_weapon(QvObjectId{5});
  player_state.physical_power = 50;
  player_state.attack_charge_state.current = 5000;
  const std::uint16_t health = target.health;
  player_begin_weapon_attack();
  int updates = 0;
  std::uint16_t health_after_strike = health;
  // The limit of 20 keeps a swing that never returns to -1 from hanging the test; the count check
  // then fails instead.
  while (player_state.weapon_attack_phase != -1 && updates < 20) {
    // The phase is read before the update, which advances it, so each health check belongs to the
    // phase just processed.
    const int phase = player_state.weapon_attack_phase;
    player_update_weapon_attack();
    ++updates;
    if (phase < 3000) {
      EXPECT_EQ(target.health, health) << phase;
    } else if (phase == 3000) {
      health_after_strike = target.health;
    }
  }
  EXPECT_EQ(updates, 14);
  EXPECT_LT(health_after_strike, health);
  EXPECT_EQ(target.health, health_after_strike);
  EXPECT_EQ(player_state.weapon_charge_delay, 10);
  EXPECT_EQ(player_state.attack_charge_state.current, 0);
}

TEST_F(Weapon, TheColichemardeStrikesEarlyAndAMissStillResetsTheCharge) {
  player_equip_weapon(QvObjectId{3});
  // Equipping left the delay at 10. Zeroing it makes the 10 expected at the end proof that the
  // strike set it again.
  player_state.weapon_charge_delay = 0;
  player_begin_weapon_attack();
  for (int i = 0; i < 3; ++i) player_update_weapon_attack();  // phases 0, 300, 600
  // Beginning the swing already emptied the charge, so a nonzero value is planted here to show
  // that the strike clears it even when it misses.
  player_state.attack_charge_state.current = 1234;
  player_update_weapon_attack();  // phase 900: the strike, hitting nobody
  EXPECT_EQ(player_state.attack_charge_state.current, 0);
  EXPECT_EQ(player_state.weapon_charge_delay, 10);
}
}  // namespace
