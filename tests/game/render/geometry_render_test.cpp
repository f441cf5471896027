// tests/game/render/geometry_render_test.cpp: posts to the notification ring, the plaque's phases over
// it and the walk of the HUD rows.
#include "src/game/render/geometry_render.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/input_bindings.h"
#include "port/renderer/render_switches.h"
#include "port/renderer/renderer.h"
#include "src/game/session/notify.h"
#include "src/game/render/render.h"
#include "tests/support/host_state.h"

namespace {
class Notifications : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    qvtest::reset_host_state();
    render_reset_module_state();
    geometry_render_reset_module_state();
    for (std::uint8_t& id : ring()) id = 255;
  }
  void TearDown() override {
    render_reset_module_state();
    geometry_render_reset_module_state();
    qvtest::reset_host_state();
    SDL_Quit();
  }
  // The ring's ids as the bytes they are, so that cases can post any byte.
  static std::uint8_t (&ring())[QV_NOTIFICATION_CAPACITY] {
    return reinterpret_cast<std::uint8_t(&)[QV_NOTIFICATION_CAPACITY]>(game_graphics_runtime.notification_message_ids);
  }
  static QvNotificationControl& control() {
    return game_graphics_runtime.notification_state.control;
  }
  static int active_rows() {
    int mask = 0;
    for (int row = 0; row < QV_NOTIFICATION_SPRITE_ROWS; ++row)
      mask |= notification_sprites[row].active << row;
    return mask;
  }
  // Runs frames until the plaque is gone; returns how many.
  static int frames_until_idle() {
    int frames = 0;
    do {
      notify_effect_update();
      ++frames;
    } while (control().effect_phase != QV_NOTIFICATION_IDLE && frames < 100);
    return frames;
  }
};

TEST_F(Notifications, AMessageShowsHoldsTiltsAndLeavesWithItsRepeats) {
  ring()[6] = 17;
  ring()[7] = 17;
  ring()[0] = 17;
  ring()[1] = 2;
  control().queue_tail = 6;
  notify_effect_update();
  EXPECT_EQ(control().effect_phase, QV_NOTIFICATION_HOLD);
  EXPECT_EQ(active_rows(), 0b000001);
  EXPECT_EQ(notification_sprites[0].sprite.u, 128);  // bit 4 of 17
  EXPECT_EQ(notification_sprites[0].sprite.v, 16);   // 17 x 16, low byte
  for (int i = 0; i < 14; ++i) notify_effect_update();
  EXPECT_EQ(control().effect_phase, QV_NOTIFICATION_HOLD);
  notify_effect_update();
  EXPECT_EQ(control().effect_phase, QV_NOTIFICATION_ROTATE_OUT);
  const std::int16_t angles[] = {128, 256, 384};
  for (std::int16_t angle : angles) {
    notify_effect_update();
    EXPECT_EQ(control().effect_angle_x, angle);
    EXPECT_EQ(active_rows(), 0b000001);
  }
  notify_effect_update();
  EXPECT_EQ(control().effect_angle_x, 512);
  EXPECT_EQ(control().effect_phase, QV_NOTIFICATION_IDLE);
  EXPECT_EQ(active_rows(), 0);
  EXPECT_EQ(control().queue_tail, 1);  // the three 17s went together, across the ring's end
  EXPECT_EQ(ring()[0], 255);
  EXPECT_EQ(ring()[1], 2);

  notify_effect_update();
  EXPECT_EQ(notification_sprites[0].sprite.u, 0);
  EXPECT_EQ(notification_sprites[0].sprite.v, 32);
}

TEST_F(Notifications, GoldShowsItsLastFourDigitsWithLeadingBlanks) {
  const struct {
    std::uint16_t amount;
    std::uint8_t digits[4];  // ones, tens, hundreds, thousands; 10 is blank
  } cases[] = {
      {105, {5, 0, 1, 10}}, {0, {0, 10, 10, 10}}, {12345, {5, 4, 3, 2}}, {9000, {0, 0, 0, 9}}};
  for (const auto& c : cases) {
    ring()[3] = 19;
    ring()[4] = 19;
    game_graphics_runtime.notification_state.message_payloads[3] = c.amount;
    control().queue_tail = 3;
    notify_effect_update();
    EXPECT_EQ(active_rows(), 0b111110) << c.amount;
    EXPECT_EQ(notification_sprites[1].sprite.u, 128);
    EXPECT_EQ(notification_sprites[1].sprite.v, 48);
    for (int place = 0; place < 4; ++place) {
      EXPECT_EQ(notification_sprites[2 + place].sprite.v, c.digits[place] * 11)
          << c.amount << " " << place;
    }
    EXPECT_EQ(frames_until_idle(), 19);
    EXPECT_EQ(control().queue_tail, 4);  // a gold entry leaves alone
    EXPECT_EQ(ring()[4], 19);
    ring()[4] = 255;
  }
}

// The ring holds eight: a ninth post is dropped; indexes a mod wrote past the ring still name
// its slots.
TEST_F(Notifications, TheRingHoldsEightAndItsIndexesStayInIt) {
  for (std::uint8_t id = 0; id < 9; ++id) notify_enqueue(id, 0);
  for (int slot = 0; slot < QV_NOTIFICATION_CAPACITY; ++slot) EXPECT_EQ(ring()[slot], slot) << slot;
  EXPECT_EQ(control().queue_head, 0);
  notify_enqueue(QV_NOTIFICATION_NONE, 0);
  EXPECT_EQ(ring()[0], 0);

  for (std::uint8_t& id : ring()) id = 255;
  control().queue_head = 13;
  notify_enqueue(QV_NOTIFICATION_GOLD, 1234);
  EXPECT_EQ(ring()[5], QV_NOTIFICATION_GOLD);
  EXPECT_EQ(game_graphics_runtime.notification_state.message_payloads[5], 1234);
  EXPECT_EQ(control().queue_head, 6);
  control().queue_tail = 0xFD;  // slot 5
  notify_effect_update();
  EXPECT_EQ(active_rows(), 0b111110);
  EXPECT_EQ(frames_until_idle(), 19);
  EXPECT_EQ(control().queue_tail, 6);
  EXPECT_EQ(ring()[5], 255);
}

// A plaque turning away with nothing left on the ring (a phase written from outside) retires at
// most the whole ring and goes idle, leaving the read index where it was.
TEST_F(Notifications, APlaqueWithAnEmptyRingGoesIdle) {
  control().queue_tail = 3;
  control().effect_phase = QV_NOTIFICATION_ROTATE_OUT;
  control().effect_angle_x = 384;
  notify_effect_update();
  EXPECT_EQ(control().effect_phase, QV_NOTIFICATION_IDLE);
  EXPECT_EQ(control().queue_tail, 3);
  for (const std::uint8_t id : ring()) EXPECT_EQ(id, QV_NOTIFICATION_NONE);
}

TEST_F(Notifications, HoldingTheLanguageComparisonKeepsThePlaque) {
  ring()[0] = 3;
  notify_effect_update();
  qv::host.test_held = qv::action_bit(qv::Action::CompareLanguage);
  for (int i = 0; i < 40; ++i) notify_effect_update();
  EXPECT_EQ(control().effect_phase, QV_NOTIFICATION_HOLD);
  EXPECT_EQ(control().hold_frames, 15);
  qv::host.test_held = 0;
  EXPECT_EQ(frames_until_idle(), 19);
}

TEST(HudSprites, WalkTagsRowsAndStopsAtTheTableEnd) {
  geometry_render_reset_module_state();
  qv::render_entity_tag = 7;
  QvHudSprite only_end[1] = {{QV_SPRITE_END, 0, {}}};
  render_hud_sprites(only_end);
  EXPECT_EQ(qv::render_entity_tag, 7);  // nothing touched
  render_hud_sprites(hud_sprites);
  EXPECT_EQ(qv::render_entity_tag, 0);
  hud_sprites[QV_HUD_SPRITE_ROWS - 1].state = QV_SPRITE_VISIBLE;  // a mod wrote over the end row
  render_hud_sprites(hud_sprites);
  EXPECT_EQ(qv::render_entity_tag, 0);
  geometry_render_reset_module_state();
}
TEST(HudEdgeShift, PushesRowsToTheirSideOfAWidePicture) {
  ASSERT_TRUE(qv::renderer_set_target(400, 1));  // 40 extra columns each side
  const struct {
    bool at_edges;
    std::int32_t x, shifted;
  } cases[] = {{true, 31, -9}, {true, 159, 119}, {true, 160, 200}, {true, 269, 309}, {false, 31, 31}, {false, 269, 269}};
  for (const auto& c : cases) {
    qv::render_hud_at_edges = c.at_edges;
    EXPECT_EQ(c.x + render_hud_edge_shift(c.x), c.shifted) << c.at_edges << " " << c.x;
  }
  qv::render_hud_at_edges = false;
  ASSERT_TRUE(qv::renderer_set_target(320, 1));
}
}  // namespace
