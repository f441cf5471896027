// tests/game/render/render_frame_test.cpp: one frame of play built, handed over and paced.
#include "src/game/render/render_frame.h"

#include <cstring>

#include <cstdlib>
#include <map>
#include <optional>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/ext/extensions.h"
#include "port/platform/host/clock.h"
#include "port/platform/files/data_files.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/resources/common_resources.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/session/frame_pacer.h"
#include "src/game/render/geometry_render.h"
#include "src/game/map/map_grids.h"
#include "src/game/session/notify.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/resources/resource_file.h"
#include "src/lib/memory_arena.h"
#include "tests/support/asset_builder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/frame_recorder.h"
#include "tests/support/host_state.h"
#include "tests/support/recording_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmd_builder.h"
#include "tests/support/world_builder.h"
#include "tests/support/world_floor.h"

namespace {
class RenderFrame : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    qv::host.clock_start = fake.now();
    recorder_slot.emplace();
    render_reset_module_state();
    render_frame_reset_module_state();
    geometry_render_reset_module_state();
    frame_pacer_reset_module_state();
    player_state = QvPlayerState{};
    std::memset(map_collision_grid.bytes(), 1, sizeof map_collision_grid);
    qv::render_dynamic_lights = false;
    qv::render_light_occlusion = true;
    display_initialize();
    // Map and object models to select, and windows that show no cell.
    tmd_register(render_tmd_context(), 0, m_model.data(), m_model.size());
    tmd_register(render_tmd_context(), 1, m_model.data(), m_model.size());
    std::memset(render_cell_windows, 0, sizeof render_cell_windows);
    std::memset(&actor_state, 0, sizeof actor_state);
    // The common model, whose first object is the compass needle.
    asset_registry_set(QV_ASSET_SLOT_COMMON, m_common.data(), m_common.size());
  }
  void TearDown() override {
    asset_registry_clear(QV_ASSET_SLOT_COMMON);
    qv::renderer_stop();
    recorder_slot.reset();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  std::shared_ptr<qvtest::RenderRecording> start_recorder() {
    auto log = std::make_shared<qvtest::RenderRecording>();
    EXPECT_TRUE(qv::renderer_start(qvtest::make_render_recorder(log)));
    return log;
  }

  qvtest::FakeClock fake;
  const qvtest::AlignedBytes m_model{qvtest::make_tmd({qvtest::TmdObjectSpec{}})};
  const qvtest::AlignedBytes m_common{qvtest::make_asset(qvtest::make_tmd({qvtest::TmdObjectSpec{}}), {}, {})};
  std::optional<qvtest::FrameRecorder> recorder_slot;  // made after the host reset, which drops sinks
  const qvtest::FrameRecorder& recorder() const { return *recorder_slot; }
};

TEST_F(RenderFrame, HandsOverOneFrameSeenFromTheCamera) {
  game_graphics_runtime.render_state.lighting.far_g = 77;
  const VECTOR position{4100, -300, 9000, 0};
  const SVECTOR rotation{-100, 1000, 0, 0};
  render_frame(&position, &rotation);
  EXPECT_EQ(game_graphics_runtime.display_state.buffer_index, QV_DISPLAY_BUFFER_FIRST);
  ASSERT_EQ(recorder().frames().size(), 1u);
  const qvtest::RecordedFrame& frame = recorder().frames()[0];
  ASSERT_TRUE(frame.camera);
  EXPECT_EQ(frame.camera->position.vx, 4100);
  EXPECT_EQ(frame.camera->rotation.vy, 1000);
  EXPECT_EQ(frame.camera->projection.distance, 200);
  EXPECT_EQ(frame.camera->fog.g, 77);
  EXPECT_EQ(frame.style.blend, 1);
  EXPECT_EQ(frame.style.area_w, 320);
  EXPECT_EQ(game_graphics_runtime.render_state.view_cell.x, 2);
  EXPECT_EQ(game_graphics_runtime.render_state.view_cell.z, 4);
  EXPECT_EQ(hud_models[0].rotation.vz, (-1000) & 0xFFF);
  // The part stamp is back at rest.
  EXPECT_EQ(qv::render_entity_tag, 0);
  EXPECT_EQ(qv::render_entity_identity, 0u);
  EXPECT_FALSE(qv::render_camera_fixed);

  // Null pointers keep the view.
  render_frame(nullptr, nullptr);
  EXPECT_EQ(game_graphics_runtime.display_state.buffer_index, QV_DISPLAY_BUFFER_SECOND);
  ASSERT_EQ(recorder().frames().size(), 2u);
  EXPECT_EQ(recorder().frames()[1].camera->position.vz, 9000);
}

TEST_F(RenderFrame, GaugeWidthsAndStatusIcons) {
  struct Case {
    std::uint16_t hp, max_hp, mp, max_mp;
    std::int16_t attack, magic;
    std::uint32_t flags;
    std::int16_t widths[4];
    int icon;  // shown status row, -1 none
  };
  const Case cases[] = {
      {30, 60, 100, 100, 250, 99, 0, {25, 50, 2, 0}, -1},
      {7, 0, 0, 1, 0, 0, QV_PLAYER_STATUS_CURSE | QV_PLAYER_STATUS_POISON, {350, 0, 0, 0}, 7},
      {60, 3000, 0, 0, -1, 1000, QV_PLAYER_STATUS_POISON | QV_PLAYER_STATUS_SLOWED, {1, 0, 655, 10}, 4},
      {0, 10, 0, 10, 0, 0, QV_PLAYER_STATUS_SLOWED | QV_PLAYER_STATUS_DARKNESS, {0, 0, 0, 0}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hp " << c.hp << "/" << c.max_hp);
    player_state.hud_gauges_enabled = static_cast<QvPlayerOption>(1);
    player_state.vitals = {c.max_hp, c.hp, c.max_mp, c.mp};
    // The charges are read as their first unsigned 16-bit value.
    std::memcpy(&player_state.attack_charge_state, &c.attack, sizeof c.attack);
    std::memcpy(&player_state.magic_charge, &c.magic, sizeof c.magic);
    player_state.status_effect_flags = static_cast<QvPlayerStatusFlags>(c.flags);
    render_frame(nullptr, nullptr);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(hud_sprites[row].sprite.w, c.widths[row]) << row;
    for (int row = 4; row <= 7; ++row) EXPECT_EQ(hud_sprites[row].state, row == c.icon ? 1 : 0) << row;
    for (int row = 8; row <= 11; ++row) EXPECT_EQ(hud_sprites[row].state, 1);
  }
}

TEST_F(RenderFrame, WithoutGaugesOnlyTheCompassFollowsItsSwitch) {
  player_state.hud_gauges_enabled = static_cast<QvPlayerOption>(0);
  player_state.status_effect_flags = QV_PLAYER_STATUS_CURSE;
  player_state.compass_enabled = static_cast<QvPlayerOption>(0x101);  // only the low byte counts
  render_frame(nullptr, nullptr);
  for (int row = 0; row <= 11; ++row) EXPECT_EQ(hud_sprites[row].state, QV_SPRITE_HIDDEN) << row;
  EXPECT_EQ(hud_sprites[12].state, 1);
  EXPECT_EQ(hud_models[0].state, 1);
  EXPECT_EQ(hud_sprites[13].state, QV_SPRITE_END);
  player_state.compass_enabled = static_cast<QvPlayerOption>(0);
  render_frame(nullptr, nullptr);
  EXPECT_EQ(hud_sprites[12].state, 0);
  EXPECT_EQ(hud_models[0].state, 0);
}

TEST_F(RenderFrame, OccludersFollowTheCollisionGridWhileLightsAndOcclusionAreOn) {
  auto log = start_recorder();
  qv::frame_handover_set_sink(nullptr);
  map_collision_grid[5 + 7 * 100] = static_cast<QvMapCellKind>(0);
  qv::render_dynamic_lights = true;
  qv::render_light_occlusion = false;
  render_frame(nullptr, nullptr);
  EXPECT_TRUE(log->occluders.empty());
  qv::render_light_occlusion = true;
  render_frame(nullptr, nullptr);
  ASSERT_EQ(log->occluders.size(), 10000u);
  EXPECT_EQ(log->occluder_width, 100);
  EXPECT_EQ(log->occluder_cell, 2000.0f);
  EXPECT_EQ(log->occluders[5 + 7 * 100], 1);
  EXPECT_EQ(log->occluders[6 + 7 * 100], 0);
  EXPECT_EQ(log->batches.size(), 2u);
}

TEST_F(RenderFrame, ReturnsAfterOnePresentTickAndTheUpdatePeriod) {
  const std::uint64_t start = qv::host_clock_tick();
  frame_pacer_mark = start;
  render_frame(nullptr, nullptr);
  ASSERT_EQ(recorder().frames().size(), 1u);
  EXPECT_EQ(qv::ticks_of_ns(recorder().frames()[0].time), start + 1);  // presented at the next tick
  EXPECT_EQ(qv::host_clock_tick(), start + qv::world_update_vblanks);
  EXPECT_EQ(frame_pacer_mark, start + qv::world_update_vblanks);

  // A late frame is presented at once after its tick, and paced from the previous mark.
  fake.advance(6 * qv::NS_PER_SECOND / 60);
  render_frame(nullptr, nullptr);
  EXPECT_EQ(qv::host_clock_tick(), start + 4 + 6 + 1);
  EXPECT_EQ(frame_pacer_mark, start + 11);
}
// The synthetic world's start as play sees it: the floor, the ceiling, the door and the floor item
// are drawn, and the same frame again gives the same faces; turned round, the wall behind is drawn.
TEST_F(RenderFrame, TheSyntheticWorldsStartIsDrawnAlikeEveryTime) {
  std::vector<qv::DrawFace> runs[2];
  int walls = 0;
  for (int run = 0; run < 2; ++run) {
    qvtest::TempDir dir;
    qvtest::make_world_tree(dir.path(), qvtest::TreeLanguage::English);
    ASSERT_TRUE(qvtest::load_world_floor(dir.path(), 1));
    const VECTOR eye{31000, -1500, 4000, 0};
    const SVECTOR ahead{0, 0, 0, 0};
    render_frame(&eye, &ahead);
    runs[run] = recorder().frames().back().faces;
    if (run == 0) {
      // Turned round, the wall two cells behind the start.
      const SVECTOR behind{0, 2048, 0, 0};
      render_frame(&eye, &behind);
      for (const qv::DrawFace& f : recorder().frames().back().faces) {
        walls += f.tag == 0 && f.material.source.page_x == qvtest::WORLD_MAP_TEXTURE_X && f.vertices[0].u * 256 >= 32 &&
                 f.vertices[0].u * 256 < 64;
      }
    }
    asset_registry_clear_floor();
    memory_arena_reset_module_state();
  }
  // The loaded world's resources go, so no later test draws from them.
  qvtest::reset_resource_loaders();
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t i = 0; i < runs[0].size(); ++i) {
    EXPECT_EQ(runs[0][i].tag, runs[1][i].tag) << i;
    EXPECT_EQ(runs[0][i].order_depth, runs[1][i].order_depth) << i;
  }
  EXPECT_GT(walls, 2);
  int squares[3] = {}, door = 0, item = 0;
  for (const qv::DrawFace& f : runs[0]) {
    if (f.tag == 0 && f.material.textured == 1 && f.material.source.page_x == qvtest::WORLD_MAP_TEXTURE_X) {
      ++squares[static_cast<int>(f.vertices[0].u * 256) / 32 % 3];
    }
    door += f.tag == 0x002;  // the door is the floor's second object
    item += f.tag == 0 && f.material.source.page_x == 896;
  }
  EXPECT_GT(squares[0], 20) << "floor";
  EXPECT_GT(squares[2], 20) << "ceiling";
  EXPECT_GE(door, 1);
  EXPECT_EQ(item, 1);
}

// The swinging weapon is drawn in view space with its own projection, and the compass needle sits
// at its screen pixel; a weapon at rest is not drawn.
TEST_F(RenderFrame, TheSwingingWeaponAndTheCompassNeedleAreDrawn) {
  const qvtest::AlignedBytes box{qvtest::make_asset(qvtest::world_box_model(200, 400, 0x00FF00), {}, {})};
  asset_registry_set(QV_ASSET_SLOT_WEAPON, box.data(), box.size());
  // The needle's front face sits 100 in front of its place at depth 200.
  const qvtest::AlignedBytes needle{qvtest::make_asset(qvtest::world_box_model(100, 400, 0x0000FF), {}, {})};
  asset_registry_clear(QV_ASSET_SLOT_COMMON);
  asset_registry_set(QV_ASSET_SLOT_COMMON, needle.data(), needle.size());
  QvWeaponRecord weapon{};
  weapon.projection_distance = 200;
  weapon.render_translation = {0, 0, 1000};
  player_state.equipped_weapon_record = &weapon;
  player_state.compass_enabled = static_cast<QvPlayerOption>(1);
  const VECTOR eye{31000, -1500, 4000, 0};
  const SVECTOR ahead{0, 0, 0, 0};
  for (const std::int16_t phase : {std::int16_t{0}, std::int16_t{-1}}) {
    player_state.weapon_attack_phase = phase;
    render_frame(&eye, &ahead);
    int blade = 0, needle = 0;
    for (const qv::DrawFace& f : recorder().frames().back().faces) {
      bool near_needle = true;
      for (int i = 0; i < f.vertex_count; ++i) {
        const qv::FaceVertex& v = f.vertices[i];
        near_needle = near_needle && v.screen_x > 280 && v.screen_x < 292 && v.screen_y > 26 && v.screen_y < 42;
      }
      needle += f.tag != 0x500 && near_needle;
      if (f.tag != 0x500) continue;
      ++blade;
      // A 400-unit box 1000 ahead at distance 200 spans about 80 pixels round the centre.
      EXPECT_NEAR(f.vertices[0].screen_x, 160, 50);
    }
    EXPECT_EQ(blade > 0, phase == 0) << phase;
    EXPECT_GE(needle, 1) << phase;
  }
  asset_registry_clear(QV_ASSET_SLOT_WEAPON);
  player_state = QvPlayerState{};
}
// On a picture 40 columns wider on each side, the HUD rows go to their edges, each tagged by its
// row, and the plaque's gold label and digits are tagged by theirs. A mod that overwrote the HUD
// models' end row draws both rows and no more.
TEST_F(RenderFrame, HudAndPlaqueRowsAreTaggedAndTheHudKeepsToTheEdges) {
  const qvtest::AlignedBytes needle_model{
      qvtest::make_asset(qvtest::world_box_model(100, 400, 0x0000FF), {}, {})};
  asset_registry_clear(QV_ASSET_SLOT_COMMON);
  asset_registry_set(QV_ASSET_SLOT_COMMON, needle_model.data(), needle_model.size());
  for (QvEffectRecord& e : effect_state.records)
    e.type = QV_EFFECT_SLOT_FREE;  // the wide picture sees more cells
  ASSERT_TRUE(qv::renderer_set_target(400, 1));
  qv::render_hud_at_edges = true;
  player_state.hud_gauges_enabled = static_cast<QvPlayerOption>(1);
  player_state.compass_enabled = static_cast<QvPlayerOption>(1);
  player_state.vitals = {100, 100, 100, 100};
  hud_models[1].state = QV_SPRITE_VISIBLE;
  notify_enqueue(QV_NOTIFICATION_GOLD, 42);
  render_frame(nullptr, nullptr);
  std::map<int, int> tagged;
  std::map<int, float> left;
  bool needle = false;
  for (const qv::DrawFace& f : recorder().frames().back().faces) {
    ++tagged[f.tag];
    left.emplace(f.tag, f.vertices[0].screen_x);
    bool near_needle = true;
    for (int i = 0; i < f.vertex_count; ++i)
      near_needle = near_needle && std::abs(f.vertices[i].screen_x - 326) < 7;
    needle = needle || (f.tag == 0 && near_needle);
  }
  const std::map<int, int> expected = {{0x511, 1}, {0x512, 1}, {0x513, 1}, {0x514, 1}, {0x515, 1},
                                       {0x520, 1}, {0x521, 1}, {0x522, 1}, {0x523, 1}, {0x528, 1},
                                       {0x529, 1}, {0x52A, 1}, {0x52B, 1}, {0x52C, 1}};
  std::map<int, int> screen_rows;
  for (const auto& [tag, count] : tagged)
    if (tag >= 0x500) screen_rows[tag] = count;
  EXPECT_EQ(screen_rows, expected);
  EXPECT_EQ(left[0x520], 31 - 40);   // the hit-point gauge
  EXPECT_EQ(left[0x52C], 269 + 40);  // the compass face
  EXPECT_TRUE(needle) << "the compass needle moves with its face";
  qv::render_hud_at_edges = false;
  ASSERT_TRUE(qv::renderer_set_target(320, 1));
}
}  // namespace
