// tests/game/player/player_death_test.cpp: the start of a death, the revival by a dragon king grass fruit on
// floor 1 and the fade back into play.
#include <cstring>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/files/data_files.h"
#include "port/platform/host/host.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_stock.h"
#include "src/game/render/lighting.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/player/player.h"
#include "src/game/player/player_update.h"
#include "src/game/render/render.h"
#include "tests/support/actor_builder.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/scene_models.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weapon_models.h"

namespace {
// Plays the death of the player from its first update to the return to play. player_death_begin
// keeps the current colours and fog and enters the dying state; each update then adds 100 to a
// blend that darkens the picture until it passes 4096. With a fruit in stock and revival enabled
// on floor 1, the player restarts there and a second fade brings the picture back before normal
// play resumes. The tests share global player, map and graphics state, which the fixture rebuilds
// each time.
constexpr std::uint8_t FRUIT = 47;

class PlayerDeath : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qv::host.context = qv::InputContext::Gameplay;
    qvtest::reset_open_floor();
    player_death_reset_module_state();
    equipment_reset_module_state();
    qvtest::write_weapon_models(dir.path());
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    // Every level gets the same row, so the 100 HP and 50 MP expected after a revival do not
    // depend on the player's level.
    for (int i = 0; i < QV_PLAYER_LEVEL_GROWTH_ROWS; ++i) player_level_growth_table[i] = {100, 50, 10, 10, 1000};
    player_state.weapon_model_buffer = qvtest::weapon_model_buffer();
    game_state_initialize();
    // Set after game_state_initialize so that the start position is not overwritten; the sync then
    // brings the map cell into line with it.
    player_state.camera_position = {101000, 0, 101000, 0};
    player_sync_position_to_map();
  }
  void TearDown() override {
    qvtest::reset_host_state();
    SDL_Quit();
    equipment_reset_module_state();
  }

  qvtest::TempDir dir;
};

TEST_F(PlayerDeath, DeathKeepsThePicturesColoursForTheFade) {
  game_graphics_runtime.render_state.lighting.color.m[0][0] = 1234;
  game_graphics_runtime.render_state.fog_near_distance = 7777;
  // A blend left over from earlier must not shorten the new fade, so begin has to set it back to
  // 0.
  player_state.death_visual_blend = 900;
  player_death_begin();
  EXPECT_EQ(player_state.update_state, QV_PLAYER_UPDATE_DYING);
  EXPECT_EQ(player_state.death_visual_blend, 0);
  EXPECT_EQ(player_death_saved_color_matrix.m[0][0], 1234);
  EXPECT_EQ(player_death_saved_fog_near, 7777);
}

TEST_F(PlayerDeath, AFruitRevivesOnFloorOneWhereRevivalIsEnabledAndTheFadeLeadsBackToPlay) {
  const qvtest::SceneModels models;  // the full restore draws its frames
  map_runtime_state.world_state.floor1.revival_enabled = QV_MAP_SCRIPT_SET;
  item_stock[QV_ITEM_STOCK_PLAYER][FRUIT] = 2;
  player_state.vitals.current_hp = 0;
  player_state.vitals.current_mp = 3;
  player_state.status_effect_flags = QV_PLAYER_STATUS_POISON;
  player_state.camera_rotation = {40, 1000, 0, 0};
  player_death_begin();
  const qvtest::FrameRecorder frames;
  int updates = 0;
  // The limit of 100 keeps a state that never changes from hanging the test.
  while (player_state.update_state == QV_PLAYER_UPDATE_DYING && updates < 100) {
    player_update();
    ++updates;
  }
  EXPECT_EQ(updates, 41);  // the blend passes 4096 at its 41st step of 100
  EXPECT_EQ(frames.frames().size(), 2u);  // the black picture twice before the restart
  EXPECT_EQ(player_state.update_state, QV_PLAYER_UPDATE_RECOVERY_FADE);
  // Just one of the two fruits is used up.
  EXPECT_EQ(item_stock[QV_ITEM_STOCK_PLAYER][FRUIT], 1);
  EXPECT_EQ(player_state.camera_position.vx, 64000);
  EXPECT_EQ(player_state.camera_position.vz, 20000);
  EXPECT_EQ(player_state.camera_position.vy, player_state.foot_height - 1500);
  EXPECT_EQ(player_state.vitals.current_hp, 100);
  EXPECT_EQ(player_state.vitals.current_mp, 50);
  EXPECT_EQ(player_state.status_effect_flags, 0);
  EXPECT_EQ(player_state.camera_rotation.vy, 0);
  // Map cells are 2000 units wide: 64000 / 2000 = 32 and 20000 / 2000 = 10.
  EXPECT_EQ(player_state.previous_map_cell.x, 32);
  EXPECT_EQ(player_state.previous_map_cell.z, 10);
  EXPECT_EQ(game_graphics_runtime.hud_brightness, 0);

  updates = 0;
  while (player_state.update_state == QV_PLAYER_UPDATE_RECOVERY_FADE && updates < 100) {
    player_update();
    ++updates;
  }
  EXPECT_EQ(updates, 41);
  EXPECT_EQ(player_state.update_state, QV_PLAYER_UPDATE_NORMAL);
  EXPECT_EQ(game_graphics_runtime.hud_brightness, 86);
}
TEST_F(PlayerDeath, FadesDarkenAndComeBackStepByStep) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  // The damage colours are chosen as a starting point unlike the default ones, so the test can
  // tell which matrix each fade works from.
  lighting_set_active_color_matrix(QV_GAME_COLOR_DAMAGE);
  g.render_state.fog_near_distance = 8000;
  player_death_begin();
  player_state.view_bob_offset = 0;
  player_state.camera_rotation.vx = 0;
  player_death_update();
  EXPECT_EQ(player_state.death_visual_blend, 100);
  // The shift rounds a negative product down, where a division would round towards zero: -300000
  // >> 12 is -74, which gives 2926 and not 2927.
  EXPECT_EQ(g.render_state.lighting.color.m[0][0], 3000 + ((-3000 * 100) >> 12));
  EXPECT_EQ(g.render_state.lighting.color.m[1][2], 400 + ((-400 * 100) >> 12));
  EXPECT_EQ(g.hud_model_color_matrix.m[2][2], 4095 + ((-4095 * 100) >> 12));
  EXPECT_EQ(g.render_state.fog_near_distance, 8000 + ((-8000 * 100) >> 12));
  EXPECT_EQ(g.render_state.projection.fog_near, g.render_state.fog_near_distance);
  // The full brightness of 86 fades by the same rule: -8600 >> 12 is -3, which leaves 83.
  EXPECT_EQ(g.hud_brightness, 83);
  EXPECT_EQ(player_state.camera_rotation.vx, -10);
  EXPECT_EQ(player_state.view_bob_offset, 15);

  // The state is set by hand to enter the second fade directly, without a revival.
  player_state.update_state = QV_PLAYER_UPDATE_RECOVERY_FADE;
  player_state.death_visual_blend = 0;
  player_death_update_reverse_fade();
  const MATRIX& def = color_matrix_table[QV_GAME_COLOR_DEFAULT];
  // The way back runs the blend in reverse: after one step 4096 - 100 = 3996 is left to fade. It
  // works from the default colours, not from the damage colours that were active at death.
  EXPECT_EQ(g.render_state.lighting.color.m[0][0], def.m[0][0] + ((-def.m[0][0] * 3996) >> 12));
  EXPECT_EQ(g.render_state.lighting.color.m[0][1], def.m[0][1] + ((-def.m[0][1] * 3996) >> 12));
  EXPECT_EQ(g.hud_brightness, 2);
  // The next step makes 4100, past the end at 4096, so the fade finishes with the exact final
  // values instead of blended ones.
  player_state.death_visual_blend = 4000;
  player_death_update_reverse_fade();
  EXPECT_EQ(player_state.update_state, QV_PLAYER_UPDATE_NORMAL);
  EXPECT_EQ(g.render_state.lighting.color.m[0][2], 4000);
  EXPECT_EQ(g.hud_model_color_matrix.m[1][1], 4095);
  EXPECT_EQ(g.render_state.fog_near_distance, 8000);
  EXPECT_EQ(g.hud_brightness, 86);
}
}  // namespace
