// tests/game/player/player_update_test.cpp: the walking axes' ramp, limit and release; quick saves refused
// while hurt, poison, the look's limits, spell charging and a weapon's magic.
#include "src/game/player/player_update.h"

#include <filesystem>
#include <optional>
#include <string>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/saves/save_storage.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/render/lighting.h"
#include "src/game/player/player.h"
#include "src/game/items/weapon.h"
#include "tests/support/actor_builder.h"
#include "tests/support/host_state.h"
#include "tests/support/save_card_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weapon_models.h"

namespace {
// The arguments are the value, the two directions held, the gain per step, the limit and the
// release per step.
TEST(PlayerAxis, ForwardRampsToTheLimitAndReleasesByAnEighth) {
  std::int16_t v = 0;
  // 135 + 45 meets the limit of 180 exactly, and the fifth step stays there.
  for (int expected : {45, 90, 135, 180, 180}) {
    v = player_axis_step(v, true, false, 45, 180, 22);
    EXPECT_EQ(v, expected);
  }
  // The release of 22 is an eighth of 180 rounded down: 180 - 22 = 158, then 136.
  for (int expected : {158, 136}) {
    v = player_axis_step(v, false, false, 45, 180, 22);
    EXPECT_EQ(v, expected);
  }
  v = player_axis_step(10, false, false, 45, 180, 22);
  EXPECT_EQ(v, 0);  // the release never crosses 0
  // -170 - 45 would be -215, so the limit holds on the negative side as well.
  v = player_axis_step(-170, false, true, 45, 180, 22);
  EXPECT_EQ(v, -180);
  v = player_axis_step(-10, false, false, 3, 10, 2);
  EXPECT_EQ(v, -8);
}

}  // namespace

namespace {
// Runs whole player updates with host input, an open floor and real data files, so a test sets a
// few fields, calls player_update and looks at the state or the output.
class PlayerUpdate : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qv::input_set_default_bindings();
    qv::host.context = qv::InputContext::Gameplay;
    qvtest::reset_open_floor();
    qvtest::write_weapon_models(dir.path());
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    equipment_reset_module_state();
    player_update_reset_module_state();
    effect_pool_reset();
    // The rows are all the same, so the player has 100 HP and MP whatever the level.
    for (int i = 0; i < QV_PLAYER_LEVEL_GROWTH_ROWS; ++i) player_level_growth_table[i] = {100, 100, 10, 10, 1000};
    // The model files and this buffer are in place before the new game starts, because it begins
    // with weapon 0 equipped.
    player_state.weapon_model_buffer = qvtest::weapon_model_buffer();
    game_state_initialize();
    // The centre of cell 50, far from the map's edges. The sync has to follow, as it derives the
    // map cell from this position.
    player_state.camera_position = {101000, 0, 101000, 0};
    player_sync_position_to_map();
  }
  // GoogleTest calls this even when SetUp failed, so host, SDL and weapon tables are put back in
  // that case too.
  void TearDown() override {
    qvtest::reset_host_state();
    SDL_Quit();
    equipment_reset_module_state();
  }
  // A record of type 255 is free. The comparison gives 0 or 1, which is added up.
  static int effects_running() {
    int n = 0;
    for (const QvEffectRecord& r : effect_state.records) n += r.type != 255;
    return n;
  }

  qvtest::TempDir dir;
};

TEST_F(PlayerUpdate, QuickSaveIsRefusedDuringTheDamageFrames) {
  // Frame 3 lies within the damage frames.
  player_state.update_state = static_cast<QvPlayerUpdateState>(3);
  qv::host.quick_requests = qv::action_bit(qv::Action::QuickSave);
  testing::internal::CaptureStdout();
  player_update();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("[quicksave] Cannot quick save right now\n"),
            std::string::npos);
  // Refusing the save does not stop the update: the damage frames still go on from 3 to 4.
  EXPECT_EQ(player_state.update_state, 4);
}

// A well-formed card around a game that fails the checks: 200000 is 100 cells of 2000, the first x
// past the map. It comes back as a string, so it can be written and compared byte for byte.
std::string broken_card() {
  SavedGameState broken = qvtest::valid_saved_game();
  broken.player.camera_position.vx = 200000;
  const std::vector<std::uint8_t> card = qvtest::card_image({{1, broken}});
  return std::string(card.begin(), card.end());
}

TEST_F(PlayerUpdate, AQuickLoadTellsAMissingFromADamagedQuickSave) {
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  const std::filesystem::path card = dir / "BISQXT-09412QV.quick";
  struct Case {
    const char* what;
    // Without a value no file is written.
    std::optional<std::string> bytes;
    std::string line;
  };
  // The order matters: the case without a file has to come first, since the later ones leave a
  // card behind.
  const Case cases[] = {
      {"none", std::nullopt, "[quicksave] No quick save to load (F2 saves)\n"},
      {"cut short", std::string(100, '\1'),
       "[quicksave] The quick save is damaged and cannot be loaded; it was left as it is\n"},
      {"a game that fails the checks", broken_card(),
       "[quicksave] The quick save is damaged and cannot be loaded; it was left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes) qvtest::write_file(card, *c.bytes);
    qv::host.quick_requests = qv::action_bit(qv::Action::QuickLoad);
    testing::internal::CaptureStdout();
    player_update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    if (c.bytes) {
      // A failed load must not touch the file, so that the player can still rescue or inspect it.
      EXPECT_EQ(qvtest::read_file(card), *c.bytes);
    }
  }
  qv::save_storage_shutdown();
}

// A game the save's checks refuse is not saved, and the log and the player's message say why.
TEST_F(PlayerUpdate, ARefusedQuickSaveSaysWhy) {
  ASSERT_TRUE(qv::save_storage_start(dir.path().c_str()));
  // Set to normal so that the refusal comes from the checks on the saved data and not from the
  // player being hurt.
  player_state.update_state = QV_PLAYER_UPDATE_NORMAL;
  // One bad field is enough to refuse the save.
  effect_state.magic.entries[5].learned = static_cast<QvMagicLearningState>(2);
  qv::host.quick_requests = qv::action_bit(qv::Action::QuickSave);
  testing::internal::CaptureStdout();
  // Both streams are captured, because the full log line goes to the error stream and the player's
  // message to standard output, with the same reason in each.
  testing::internal::CaptureStderr();
  player_update();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string why = "magic 5 is marked learned with 2, not 0 or 1";
  EXPECT_NE(err.find("The game cannot be saved: " + why + "\n"), std::string::npos) << err;
  EXPECT_NE(out.find("[quicksave] Quick save failed: " + why + "\n"), std::string::npos) << out;
  // The refusal comes before anything is written, so no file is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "BISQXT-09412QV.quick"));
  qv::save_storage_shutdown();
}

TEST_F(PlayerUpdate, PoisonCostsOneHitPointEveryTwentyUpdates) {
  player_state.status_effect_flags = QV_PLAYER_STATUS_POISON;
  player_state.poison_timer = 600;
  // Nineteen updates take the timer from 600 to 581. HP are lost when it reaches a multiple of 20,
  // so nothing has been lost yet.
  for (int i = 0; i < 19; ++i) player_update();
  EXPECT_EQ(player_state.vitals.current_hp, 100);
  player_update();  // the timer reaches 580
  EXPECT_EQ(player_state.vitals.current_hp, 99);
  for (int i = 0; i < 580; ++i) player_update();
  // The timer is now 0 after 600 updates, which cost 600 / 20 = 30 HP.
  EXPECT_EQ(player_state.vitals.current_hp, 70);
  player_update();
  // The poison ends one update after 0: the timer goes to its idle -1 and the flag is cleared with
  // it.
  EXPECT_EQ(player_state.poison_timer, -1);
  EXPECT_EQ(player_state.status_effect_flags & QV_PLAYER_STATUS_POISON, 0);
}

TEST_F(PlayerUpdate, DarknessTimersFromOutsideBlendWithoutOverflow) {
  // A mod or an edited save may set any 16-bit value; the blend wraps as the console's did.
  for (const std::int16_t timer : {std::int16_t{32767}, std::int16_t{-32768}, std::int16_t{-2}}) {
    SCOPED_TRACE(timer);
    player_state.status_effect_flags = QV_PLAYER_STATUS_DARKNESS;
    player_state.darkness_timer = timer;
    player_update();
    // The subtraction is done in int and cut back to 16 bits, so -32768 becomes 32767. A timer of
    // -2 is already below the idle -1 and simply goes on to -3.
    EXPECT_EQ(player_state.darkness_timer, static_cast<std::int16_t>(timer - 1));
  }
  player_state.darkness_timer = 1000;  // a hit: the first step of the fade into darkness
  player_update();
  const MATRIX& color = game_graphics_runtime.render_state.lighting.color;
  const int from = player_darkness_color_matrix[0][0], to = color_matrix_table[QV_GAME_COLOR_DEFAULT].m[0][0];
  // The factor 31 * 128 is 3968 of 4096, or 31/32: the first step is still almost the default
  // colour, with 1/32 of the way to darkness done. The darkness flag is still set from the loop
  // above.
  EXPECT_EQ(color.m[0][0], from + (((to - from) * 31 * 128) >> 12));
}

TEST_F(PlayerUpdate, LookStepsStayWithinThePitchLimit) {
  // Far more motion than the limit allows, so the pitch ends on the limit itself: 191 upwards or
  // downwards, whatever it was before.
  qv::host.input.motion[1] = 100000;
  player_update();
  EXPECT_EQ(player_state.camera_rotation.vx, 191);
  qv::host.input.motion[1] = -200000;
  player_update();
  EXPECT_EQ(player_state.camera_rotation.vx, -191);
}

TEST_F(PlayerUpdate, TheSkullArmorKeepsTheSpellFromCharging) {
  // Light Needle is the spell selected in a new game, so its charge rate is the one used.
  effect_state.magic.entries[QV_MAGIC_LIGHT_NEEDLE].charge_rate = 9;
  player_state.equipped_body_armor_id = static_cast<QvObjectId>(23);
  player_update();
  EXPECT_EQ(player_state.magic_charge, 0);
  player_state.equipped_body_armor_id = QV_OBJECT_NONE;
  player_update();
  // Nothing but the armour changed since the update before, so the armour alone held the charge at
  // 0. The value is 10 * 64 / 10 + 1 = 65, doubled to 130.
  EXPECT_EQ(player_state.magic_charge, 2 * (10 * 64 / 10 + 1));
}

TEST_F(PlayerUpdate, AFullyChargedTripleFangSwingFiresThreeProjectilesForOneCost) {
  player_equip_weapon(QvObjectId{7});
  player_state.physical_power = player_state.magic = 80;
  player_state.vitals.current_mp = 50;
  effect_state.magic.entries[20].mp_cost = 10;
  // The charge and the phase are set by hand, which puts the player in the middle of a fully
  // charged swing without running the updates that lead there.
  player_state.weapon_attack_fully_charged = QV_WEAPON_ATTACK_FULL_CHARGE;
  player_state.weapon_attack_phase = 3000;
  qv::host_press_actions(qv::action_bit(qv::Action::Magic));
  player_update();
  player_update();
  // SetUp emptied the effect pool, so the records counted are the three shots.
  EXPECT_EQ(effects_running(), 3);
  // The cost of 10 is taken once from 50; paying for each shot would leave 20.
  EXPECT_EQ(player_state.vitals.current_mp, 40);
  EXPECT_EQ(player_state.weapon_magic_shots_remaining, 0);
}
}  // namespace
