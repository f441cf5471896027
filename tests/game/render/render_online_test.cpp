// tests/game/render/render_online_test.cpp: the faces of other players' marks: compass dots beside the HUD
// compass in their colours and on their sides, and name bars in sight or through walls, with the
// host's crown, and none for a player nearer than the bar's shortest depth; the title's turning
// helmet and badge; the weapon in a knight's hand, and the watched player's weapon drawn in first person.
#include "src/game/render/render_online.h"

#include <vector>

#include <gtest/gtest.h>

#include "port/ext/online/online_weapon_model.h"
#include "port/platform/files/data_files.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "src/game/items/equipment.h"
#include "src/game/session/game_language.h"
#include "src/game/render/geometry_render.h"
#include "src/game/menus/menu_text.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "tests/support/host_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weapon_models.h"

namespace {
// The cell, on both axes, in whose middle the camera stands.
constexpr int VIEW_CELL = 50;

// The camera looks straight ahead from the middle of its cell with the compass showing. Tests hand
// made-up players to the drawing functions and judge them by the faces appended to the host's list
// and by the running counters.
class RenderOnline : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    render_reset_module_state();
    qv::render_camera_fixed = false;
    const VECTOR position{VIEW_CELL * 2000 + 1000, -1500, VIEW_CELL * 2000 + 1000, 0};
    const SVECTOR rotation{0, 0, 0, 0};
    render_set_view_transform(&game_graphics_runtime.render_state, &position, &rotation);
    // The dot colours expected below hold at this brightness.
    game_graphics_runtime.hud_brightness = 86;
    hud_sprites[12].state = QV_SPRITE_VISIBLE;
    qv::host_begin_frame();
  }
  void TearDown() override { qvtest::reset_host_state(); }

  // A player `cells_ahead` cells ahead of the camera (and `cells_right` to its right), on the ground.
  static qv::OnlinePlayer player(float cells_ahead, float cells_right = 0, bool host = false) {
    qv::OnlinePlayer p;
    // Player positions are in cells, while the camera's are in units of 2000 to a cell. Both start
    // from the same point, since 101000 / 2000 = 50.5, so zero offsets put a player exactly on the
    // camera.
    p.x = VIEW_CELL + 0.5f + cells_right;
    p.z = VIEW_CELL + 0.5f + cells_ahead;
    p.colour = 1;
    p.host = host;
    p.name = "GUEST";
    return p;
  }
};

TEST_F(RenderOnline, CompassDotsGoOnTheirSidesInThePlayersColours) {
  // In order these stand ahead, behind, to the right and ahead again, and the expected corners
  // follow the same order.
  std::vector<qv::OnlinePlayer> players = {player(3), player(-2), player(0, 4), player(5)};
  players.push_back(player(0, -4));
  players.back().watched = true;  // the watched player gets no dot
  players.push_back(player(0));  // nor one on the very spot
  // The counter keeps running across calls, so only its growth is checked.
  const std::uint64_t before = qv::online_compass_dot_drawn;
  render_online_compass_dots_of(players);
  ASSERT_EQ(qv::host.faces.size(), 4u);
  EXPECT_EQ(qv::online_compass_dot_drawn - before, 4u);
  // The compass at (269, 18) 33 by 32: two dots above it side by side, one below, one to its right.
  struct Expected {
    float x, y;
  };
  // Each dot is 4 pixels wide and keeps 1 pixel off the compass: above at 18 - 4 - 1 = 13, below
  // at 18 + 32 + 1 = 51, to the right at 269 + 33 + 1 = 303. The two above take columns 281 to 284
  // and 286 to 289, centred on the compass with a pixel between them.
  const Expected corners[] = {{281, 13}, {284, 51}, {303, 32}, {286, 13}};
  for (std::size_t i = 0; i < 4; ++i) {
    const qv::DrawFace& f = qv::host.faces[i];
    EXPECT_FLOAT_EQ(f.vertices[0].screen_x, corners[i].x) << i;
    EXPECT_FLOAT_EQ(f.vertices[0].screen_y, corners[i].y) << i;
    EXPECT_FLOAT_EQ(f.vertices[3].screen_x - f.vertices[0].screen_x, 4) << i;
    EXPECT_EQ(f.order_depth, 1);
    EXPECT_NEAR(f.vertices[0].color[0], 170 / 255.0f, 1e-6);  // red, at HUD brightness 86
    EXPECT_NEAR(f.vertices[0].color[1], 40 / 255.0f, 1e-6);
  }
  // Drawing appends to the list, so it is emptied before checking that nothing is added.
  qv::host.faces.clear();
  hud_sprites[12].state = QV_SPRITE_HIDDEN;  // no compass, no dots
  render_online_compass_dots_of(players);
  hud_sprites[12].state = QV_SPRITE_VISIBLE;
  EXPECT_TRUE(qv::host.faces.empty());
}

TEST_F(RenderOnline, NameBarsInSightThroughWallsWithTheCrownAndNoneTooNear) {
  struct Case {
    const char* what;
    qv::OnlineNameBarMode mode;
    float ahead;
    bool host;
    bool drawn;
  };
  // The near and behind cases use the mode that ignores walls, so a missing bar can only come from
  // the player's distance or side. At 0.3 cells the player is 600 units ahead.
  const Case cases[] = {
      {"in sight", qv::ONLINE_NAME_BARS_IN_SIGHT, 3, false, true},
      {"through walls", qv::ONLINE_NAME_BARS_THROUGH_WALLS, 3, false, true},
      {"host", qv::ONLINE_NAME_BARS_IN_SIGHT, 3, true, true},
      {"too near", qv::ONLINE_NAME_BARS_THROUGH_WALLS, 0.3f, false, false},
      {"behind", qv::ONLINE_NAME_BARS_THROUGH_WALLS, -3, false, false},
      {"off", qv::ONLINE_NAME_BARS_OFF, 3, false, false},
  };
  for (const Case& c : cases) {
    qv::host.faces.clear();
    const std::uint64_t bars = qv::online_name_bar_drawn, crowns = qv::online_crown_drawn;
    render_online_name_bar(player(c.ahead, 0, c.host), c.mode);
    EXPECT_EQ(qv::online_name_bar_drawn - bars, c.drawn ? 1u : 0u) << c.what;
    EXPECT_EQ(qv::online_crown_drawn - crowns, c.drawn && c.host ? 1u : 0u) << c.what;
    if (!c.drawn) {
      EXPECT_TRUE(qv::host.faces.empty()) << c.what;
      continue;
    }
    // The glyph count is worked out from the same spelling in the current language, so the test
    // does not depend on how many quads a name takes.
    const std::size_t glyphs = menu_text_quads(menu_spell("GUEST", game_text_language())).size();
    ASSERT_EQ(qv::host.faces.size(), 1 + glyphs + (c.host ? 7 : 0)) << c.what << ": background, glyphs, crown";
    const qv::DrawFace& background = qv::host.faces.front();
    EXPECT_EQ(background.material.textured, 0) << c.what;
    EXPECT_EQ(background.vertices[0].color[0], 0.0f) << c.what;
    EXPECT_LT(background.vertices[0].screen_x, background.vertices[1].screen_x) << c.what;
    EXPECT_LT(background.vertices[0].screen_y, background.vertices[2].screen_y) << c.what;
    // Through walls the order is fixed, 3 for glyphs and crown and 4 for the background. In sight
    // it follows the player's depth, so it is read back from the background, and the loop below
    // checks that the other faces come exactly one lower.
    const int order = c.mode == qv::ONLINE_NAME_BARS_THROUGH_WALLS ? 3 : background.order_depth - 1;
    EXPECT_EQ(background.order_depth, order + 1) << c.what;
    if (c.mode == qv::ONLINE_NAME_BARS_IN_SIGHT) {
      EXPECT_GT(order, 3) << c.what << ": ordered by depth";
    }
    for (const qv::DrawFace& f : qv::host.faces) {
      EXPECT_EQ(f.no_depth_test, c.mode == qv::ONLINE_NAME_BARS_THROUGH_WALLS ? 1 : 0) << c.what;
      if (&f != &background) {
        EXPECT_EQ(f.order_depth, order) << c.what;
      }
    }
    if (c.host) {
      // The crown is added after the background and the glyphs, so the last face belongs to it.
      const qv::DrawFace& crown = qv::host.faces.back();
      EXPECT_NEAR(crown.vertices[0].color[0], 224 / 255.0f, 1e-6);
      EXPECT_NEAR(crown.vertices[0].color[2], 48 / 255.0f, 1e-6);
    }
  }
}

TEST_F(RenderOnline, TheTitleTurnsTheHelmetAndTheBadgeAndRestoresTheLighting) {
  QvRenderState& rs = game_graphics_runtime.render_state;
  // A marker value: the title figures use lighting of their own, and this must be back once they
  // are drawn.
  rs.lighting.back_r = 10;
  qv::render_camera_fixed = true;
  // Drawn first, while the list is still empty, so that an empty list proves nothing was added.
  qv::render_title_symbol(0, 3);  // the plain symbol has no badge
  EXPECT_TRUE(qv::host.faces.empty());
  qv::render_title_helmet(1, 3);
  const std::size_t helmet = qv::host.faces.size();
  EXPECT_GT(helmet, 0u);
  qv::render_title_helmet(9, 3);  // counts as helmet 0
  EXPECT_GT(qv::host.faces.size(), helmet);
  const std::size_t helmets = qv::host.faces.size();
  qv::render_title_symbol(1, 3);
  EXPECT_GT(qv::host.faces.size(), helmets);
  // Helmet to the left of the badge, both in the title's figure area.
  EXPECT_LT(qv::host.faces[0].vertices[0].screen_x, qv::host.faces.back().vertices[0].screen_x);
  EXPECT_EQ(rs.lighting.back_r, 10);
  qv::render_camera_fixed = false;
}
// Adds weapon model files in a temporary data folder, so that drawing a player can load the model
// for its weapon number.
class RenderOnlineWeapon : public RenderOnline {
 protected:
  void SetUp() override {
    RenderOnline::SetUp();
    qvtest::write_weapon_models(dir.path());
    ASSERT_TRUE(qv::data_files_set_root(dir.path().c_str()));
    equipment_reset_module_state();
    qv::online_weapon_slots_reset();
    // Set after the equipment reset, which would otherwise undo it.
    QvWeaponRecord& sword = weapon_records.entries[2];
    sword.projection_distance = 200;
    sword.render_translation = {0, 300, 2500};  // ahead of the eyes
  }
  void TearDown() override {
    qv::online_weapon_slots_reset();
    equipment_reset_module_state();
    RenderOnline::TearDown();
  }
  std::size_t faces_of(const qv::OnlinePlayer& p) {
    // Emptied first, so the count covers this player alone.
    qv::host.faces.clear();
    render_online_player(p);
    return qv::host.faces.size();
  }
  qvtest::TempDir dir;
};

TEST_F(RenderOnlineWeapon, AKnightHoldsItsWeaponAtRestAndInItsSwing) {
  qv::OnlinePlayer knight = player(3);
  const std::size_t unarmed = faces_of(knight);
  ASSERT_GT(unarmed, 0u);
  knight.weapon = 2;
  const std::size_t resting = faces_of(knight);
  EXPECT_GT(resting, unarmed) << "the blade's faces";
  // A copy, because the next count empties the host's list.
  const std::vector<qv::DrawFace> rest = qv::host.faces;
  knight.swing = 1024;
  // The swing moves the same model, so the number of faces stays equal and only their places
  // differ. The blade is drawn last, which is why the last faces are compared.
  EXPECT_EQ(faces_of(knight), resting);
  EXPECT_NE(qv::host.faces.back().vertices[0].screen_y, rest.back().vertices[0].screen_y) << "the swing moves the blade";
  knight.swing = -1;
  // Weapon 5 has not been drawn in this test, so its model has to come from the file, which is
  // removed before the draw. Weapon 2 could not show this, having been drawn already.
  knight.weapon = 5;
  std::filesystem::remove(dir.path() / "QV" / "WEPON" / "WEP05.MIM");
  EXPECT_EQ(faces_of(knight), unarmed) << "no file, no weapon: the hand is drawn";
}

TEST_F(RenderOnlineWeapon, TheWatchedPlayersWeaponIsDrawnInFirstPersonWhileItSwings) {
  qv::render_camera_fixed = true;
  std::vector<qv::OnlinePlayer> players = {player(3), player(2)};
  // Both players are armed and in mid-swing, so being watched is the only thing that decides
  // whether a weapon appears.
  players[0].weapon = players[1].weapon = 2;
  players[0].swing = players[1].swing = 1024;
  render_watched_weapon_of(players);
  EXPECT_TRUE(qv::host.faces.empty()) << "nobody is watched";
  players[1].watched = true;
  const QvTmdContext context = render_tmd_context();
  // Copied by value, since drawing the weapon may change what the context points to. The pointer
  // is read again at the end to see that the earlier model is back.
  const QvTmdResource current = *context.current;
  // -1 stands for a weapon at rest and 4096 is just past the end of a swing, so neither draws
  // anything, even for the watched player.
  for (const std::int16_t swing : {std::int16_t{-1}, std::int16_t{4096}}) {
    players[1].swing = swing;
    render_watched_weapon_of(players);
    EXPECT_TRUE(qv::host.faces.empty()) << swing << " is no swing";
  }
  players[1].swing = 1024;
  render_watched_weapon_of(players);
  EXPECT_GT(qv::host.faces.size(), 0u);
  // The identity stamp must be back at 0, or faces drawn afterwards would carry the watched
  // player's.
  EXPECT_EQ(qv::render_entity_identity, 0u);
  EXPECT_EQ(context.current->data, current.data) << "the model drawn before stays current";
  qv::render_camera_fixed = false;
}
}  // namespace
