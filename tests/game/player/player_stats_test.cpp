// tests/game/player/player_stats_test.cpp: damage, status effects, experience with level-ups, HP and combat
// values from synthetic weapon, armour and growth tables.
#include <gtest/gtest.h>

#include "src/game/items/equipment.h"
#include "src/game/player/player.h"
#include "port/platform/files/data_files.h"
#include "src/lib/random.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weapon_models.h"

namespace {
// The growth table is linear, so expected values can be worked out by hand: level L reads row L -
// 1, which gives 100 + 10 * (L - 1) HP and a threshold of 100 * L.
class PlayerStats : public testing::Test {
 protected:
  void SetUp() override {
    player_core_reset_module_state();
    equipment_reset_module_state();
    qvtest::write_weapon_models(dir.path());
    // A fatal failure here keeps the test body from running, so no test goes on without the weapon
    // models.
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    player_state.weapon_model_buffer = qvtest::weapon_model_buffer();
    // Row 0 is {100, 20, 2, 1, 100} and row 39, for level 40, is {490, 59, 2, 1, 4000}.
    for (int i = 0; i < QV_PLAYER_LEVEL_GROWTH_ROWS; ++i)
      player_level_growth_table[i] = {static_cast<std::uint16_t>(100 + 10 * i), static_cast<std::uint16_t>(20 + i),
                                      2, 1, static_cast<std::uint32_t>(100 * (i + 1))};
    weapon_records.entries[0].attack_components[0] = 12;
    // This comes last because a new game reads what was filled above: its HP, MP and threshold
    // come from row 0 and its cutting attack of 12 from weapon record 0.
    game_state_initialize();
  }

  // The data root points into this directory, so it has to live as long as the test body and not
  // just SetUp.
  qvtest::TempDir dir;
};

TEST_F(PlayerStats, ANewGameStartsFromTheFirstGrowthRow) {
  const QvPlayerState& p = player_state;
  EXPECT_EQ(p.progress_state.level, 1);
  EXPECT_EQ(p.vitals.maximum_hp, 100);
  EXPECT_EQ(p.vitals.current_mp, 20);
  EXPECT_EQ(p.next_level_experience, 100);
  EXPECT_EQ(p.gold, 150u);
  EXPECT_EQ(p.equipped_weapon_id, 0);
  EXPECT_EQ(p.cutting_attack, 12);
  EXPECT_EQ(p.selected_magic_id, QV_MAGIC_LIGHT_NEEDLE);
  // A timer of -1 means that the effect is not running; 0 is still a running timer's last value.
  EXPECT_EQ(p.poison_timer, -1);
}

TEST_F(PlayerStats, DamageComponent) {
  struct Case {
    // The expected values have a linear part and a square part. For power 50, defense 20 and
    // attack 100, the power counts as 10 more defense, 30 in all: 100 - 30 = 70, plus 100 * 100 /
    // (2 * 30) = 166, makes 236. The linear part stops at 0, and with no defense the divisor is 2,
    // so attack 10 gives 10 + 50.
    int power, defense, attack, expected;
  } cases[] = {{0, 0, 10, 10 + 50},
               {500, 0, 0, 0},
               {50, 20, 100, 70 + 10000 / 60},
               {0, 500, 10, 0 + 100 / 1000},
               // Ten times a 16-bit attack squares past 32 bits: taken wide, and held to 32 bits.
               {0, 100, 312770, 312670 + 489125364},
               {0, 0, 655350, 2147483647}};
  // The attack is printed with a failure because it tells most of the cases apart.
  for (const Case& c : cases)
    EXPECT_EQ(player_calculate_damage_component(c.power, c.defense, c.attack), c.expected) << c.attack;
}

TEST_F(PlayerStats, SmallBlowsCostNothingAndLargerOnesStartTheDamageFrames) {
  // With the power at 0 only the blow's own attack decides the result. The attack enters the
  // component ten times over, the component is divided by 10 for the total, and the HP lost are a
  // tenth of that.
  player_state.physical_power = 0;
  player_apply_damage(1, 0, 0, QV_PLAYER_STATUS_NONE, 0, 0, 4096, 1);  // component 10 + 50 = 60: total 6
  // A total of 6 divided by 10 is 0 in whole numbers, so no HP is lost and the damage frames do
  // not start.
  EXPECT_EQ(player_state.vitals.current_hp, 100);
  EXPECT_EQ(player_state.update_state, QV_PLAYER_UPDATE_NORMAL);
  player_apply_damage(5, 0, 0, QV_PLAYER_STATUS_NONE, 0, 0, 4096, 1);  // 50 + 1250 = 1300: total 130, loss 13
  EXPECT_EQ(player_state.vitals.current_hp, 87);
  EXPECT_EQ(player_state.update_state, QV_PLAYER_DAMAGE_FRAME_FIRST);
}

TEST_F(PlayerStats, StatusEffectsFromABlow) {
  player_state.darkness_timer = 990;
  // The attack is 0, which costs no HP, yet the three effects still take hold from the flags
  // alone.
  player_apply_damage(0, 0, 0, QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_DARKNESS | QV_PLAYER_STATUS_SLOWED, 0, 0,
                      4096, 1);
  EXPECT_EQ(player_state.curse_timer, 600);
  // A hit never shortens a darkness that has longer left: 990 is above the 970 that a repeated hit
  // would set.
  EXPECT_EQ(player_state.darkness_timer, 990);
  EXPECT_EQ(player_state.slowed_timer, 300);
  player_state.darkness_timer = 10;
  player_apply_damage(0, 0, 0, QV_PLAYER_STATUS_DARKNESS, 0, 0, 4096, 1);
  EXPECT_EQ(player_state.darkness_timer, 970);

  // A value-initialised state puts the timers at 0 and not at their idle -1, hence the next line.
  player_state = QvPlayerState{};
  player_state.darkness_timer = -1;
  // The amulet keeps darkness off, so the timer must stay idle.
  player_state.equipped_accessory_id = QV_ITEM_MOON_AMULET;
  player_apply_damage(0, 0, 0, QV_PLAYER_STATUS_DARKNESS, 0, 0, 4096, 1);
  EXPECT_EQ(player_state.darkness_timer, -1);

  player_state.poison_resistance = 99;
  // Fifty blows rather than one, so that a poisoning that happens only now and then would have
  // many chances to show.
  for (int i = 0; i < 50; ++i) player_apply_damage(0, 0, 0, QV_PLAYER_STATUS_POISON, 0, 0, 4096, 1);
  EXPECT_EQ(player_state.status_effect_flags & QV_PLAYER_STATUS_POISON, 0);
}

TEST_F(PlayerStats, ExperienceCrossesSeveralLevelsInOneCall) {
  // The call has to loop over level-ups: 350 passes 100, 200 and 300 but not 400, which makes
  // three level-ups and leaves level 4 with row 3's maximum of 130 HP.
  player_add_experience(350);  // thresholds 100, 200, 300
  EXPECT_EQ(player_state.progress_state.level, 4);
  EXPECT_EQ(player_state.next_level_experience, 400);
  EXPECT_EQ(player_state.vitals.maximum_hp, 130);
  EXPECT_EQ(player_state.vitals.current_hp, 100);  // not raised by a level-up
  // The player starts with 2 and each of the three level-ups adds a row's 2, giving 8. Power is
  // added up, while the maximum HP is taken from the row.
  EXPECT_EQ(player_state.base_physical_power, 2 + 3 * 2);
}

TEST_F(PlayerStats, BeyondLevelFortyTheLastTwoRowsExtrapolate) {
  // The values set here are those of a player who reached level 40 by the table: 490 HP and a
  // threshold of 4000, one point away.
  player_state.progress_state.level = 40;
  player_state.vitals.maximum_hp = 490;
  player_state.next_level_experience = 4000;
  player_state.experience = 3999;
  player_add_experience(1);
  EXPECT_EQ(player_state.progress_state.level, 41);
  // Past the table, each level adds the difference of the last two rows: 490 - 480 = 10 HP and
  // 4000 - 3900 = 100 experience.
  EXPECT_EQ(player_state.vitals.maximum_hp, 500);
  EXPECT_EQ(player_state.next_level_experience, 4100);
  // Four times 32767 is 131068, enough to pass the cap of 99999 from any start.
  player_add_experience(32767);
  player_add_experience(32767);
  player_add_experience(32767);
  player_add_experience(32767);
  EXPECT_EQ(player_state.experience, 99999);

  // Thresholds far apart push the next level to what 32 bits hold, not past it.
  player_level_growth_table[38].experience_threshold = 1;
  player_level_growth_table[39].experience_threshold = 2147483647;
  player_state.progress_state.level = 41;
  // The experience already stands at its cap, so the threshold is set equal to it to allow one
  // more level-up. The row difference of 2147483646 added to 99999 would pass 32 bits.
  player_state.next_level_experience = 99999;
  player_add_experience(1);
  EXPECT_EQ(player_state.next_level_experience, 2147483647);
  EXPECT_EQ(player_state.experience, 99999);
}

TEST_F(PlayerStats, LevelUpsKeepTheMaximaWithinOneToTheCapWhateverTheRows) {
  QvPlayerState& p = player_state;
  // With experience and threshold both 0, adding 0 meets the threshold, and the next one lies
  // above 0, so exactly one level is gained. The ASSERT leaves only the lambda; the test itself
  // goes on.
  const auto level_up_from = [&p](int level) {
    p.progress_state.level = static_cast<std::uint8_t>(level);
    p.experience = p.next_level_experience = 0;
    player_add_experience(0);
    ASSERT_EQ(p.progress_state.level, level + 1);
  };
  // Rows 39 and 40 fall, as a mod may set them: past level 40 the difference is negative.
  player_level_growth_table[38].maximum_hp = player_level_growth_table[38].maximum_mp = 9999;
  player_level_growth_table[39].maximum_hp = player_level_growth_table[39].maximum_mp = 1;
  // Level 40 still has a row of its own and takes its 1 directly.
  level_up_from(39);
  EXPECT_EQ(p.vitals.maximum_hp, 1);
  // Here the difference applies: 1 + (1 - 9999) is -9997, which is raised to 1.
  level_up_from(40);
  EXPECT_EQ(p.vitals.maximum_hp, 1);
  EXPECT_EQ(p.vitals.maximum_mp, 1);
  // Rows rising by more than the cap stop at it; a row of 0 gives 1.
  player_level_growth_table[38].maximum_hp = 0;
  player_level_growth_table[39].maximum_hp = 65535;
  // 1 + 65535 is far above the cap of 9999.
  level_up_from(41);
  EXPECT_EQ(p.vitals.maximum_hp, 9999);
  player_level_growth_table[1].maximum_mp = 0;
  // Only the MP of row 1 were changed, so the HP still show the row's 110.
  level_up_from(1);
  EXPECT_EQ(p.vitals.maximum_hp, 110);
  EXPECT_EQ(p.vitals.maximum_mp, 1);
}

// A mod's rows may give lower maxima than the HP and MP the player has: a level-up holds them to
// the new maxima, from a row and past level 40 alike.
TEST_F(PlayerStats, ALevelUpToLowerMaximaHoldsHpAndMpWithinThem) {
  QvPlayerState& p = player_state;
  // Row 1 belongs to level 2, which the 100 experience below reaches. The HP fall from 100 to 60,
  // while the 3 MP lie under the new maximum of 5.
  player_level_growth_table[1].maximum_hp = 60;
  player_level_growth_table[1].maximum_mp = 5;
  p.vitals.current_mp = 3;
  player_add_experience(100);
  ASSERT_EQ(p.progress_state.level, 2);
  EXPECT_EQ(p.vitals.current_hp, 60);
  EXPECT_EQ(p.vitals.current_mp, 3);  // already within its maximum

  player_level_growth_table[38].maximum_hp = player_level_growth_table[38].maximum_mp = 9999;
  player_level_growth_table[39].maximum_hp = player_level_growth_table[39].maximum_mp = 9000;
  p.progress_state.level = 40;
  // The last two rows differ by 9000 - 9999 = -999, so maxima of 2000 become 1001 and the current
  // values have to follow them down.
  p.vitals.maximum_hp = p.vitals.current_hp = p.vitals.maximum_mp = p.vitals.current_mp = 2000;
  p.experience = p.next_level_experience = 0;
  player_add_experience(0);
  ASSERT_EQ(p.progress_state.level, 41);
  EXPECT_EQ(p.vitals.current_hp, 1001);
  EXPECT_EQ(p.vitals.current_mp, 1001);
}

TEST_F(PlayerStats, HpChangesAndDeath) {
  player_state.vitals.current_hp = 3;
  // 3 - 5 would be -2; the HP stop at 0, and reaching 0 starts the dying state.
  player_adjust_hp(-5);
  EXPECT_EQ(player_state.vitals.current_hp, 0);
  EXPECT_EQ(player_state.update_state, QV_PLAYER_UPDATE_DYING);
  player_state.vitals.current_hp = 100;
  // The HP are already at their maximum of 100, so the gain is lost.
  player_adjust_hp(5);
  EXPECT_EQ(player_state.vitals.current_hp, 100);
  player_adjust_mp(-500);
  EXPECT_EQ(player_state.vitals.current_mp, 0);
}

// The curse and the mask together take away at least the whole base of 15. The result has to stop
// at 0, because a negative number kept in an unsigned field would turn into a huge power.
TEST_F(PlayerStats, CurseAndBlackMaskNeverWrapPower) {
  player_state.base_physical_power = 15;
  player_state.status_effect_flags = QV_PLAYER_STATUS_CURSE;
  player_state.equipped_head_armor_id = QV_ITEM_BLACK_MASK;
  player_recalculate_combat_stats();
  EXPECT_EQ(player_state.physical_power, 0);
}

TEST_F(PlayerStats, ArmourCountsCuttingTwiceAndIgnoresIdsOutsideTheTable) {
  armor_records.entries[0].cutting_defense = 3;
  armor_records.entries[0].fire_defense = 4;
  player_state.equipped_head_armor_id = QV_ITEM_IRON_MASK;
  // The cast lets an id through that no armour record has. The recalculation must skip it and not
  // index the table with it.
  player_state.equipped_body_armor_id = static_cast<QvObjectId>(200);  // from a damaged save
  player_state.equipped_accessory_id = QV_ITEM_WIND_BLADE_BRACELET;
  player_recalculate_combat_stats();
  // Entry 0 is the Iron Mask's record, and its cutting defense of 3 is added twice.
  EXPECT_EQ(player_state.cutting_defense, 6);
  EXPECT_EQ(player_state.fire_defense, 11);
}

TEST(Equipment, WeaponTableMirrorsItsRotationOnEveryLoad) {
  QvWeaponTable file{};
  file.entries[3].render_rotation.vy = 300;
  weapon_records_load_and_mirror_angles(reinterpret_cast<const std::uint8_t*>(&file));
  // The second load must give -300 again. Were the sign flipped in the file's bytes, or on the
  // records already loaded, two loads would bring back 300.
  weapon_records_load_and_mirror_angles(reinterpret_cast<const std::uint8_t*>(&file));
  EXPECT_EQ(weapon_records.entries[3].render_rotation.vy, -300);
  EXPECT_EQ(fixed6_ratio_step(100, 63), 101);
  // Lookups give null outside their table, so callers have to check. Armour is looked up by object
  // id and has a bound at both ends: 12 lies below it, 54 is the last valid id and 55 is past it.
  EXPECT_EQ(equipment_weapon_record(16), nullptr);
  EXPECT_EQ(equipment_armor_record(12), nullptr);
  EXPECT_NE(equipment_armor_record(54), nullptr);
  EXPECT_EQ(equipment_armor_record(55), nullptr);
  // The weapon table is global and this test has no fixture, so it clears what it loaded for the
  // tests that follow.
  equipment_reset_module_state();
}
}  // namespace
