// tests/ext/mods/mod_scene_test.cpp: qv.scene: the faces of lines and markers seen from a camera, and
// the shapes real mods add, refuse and lose.
#include "port/ext/mods/mod_scene.h"

#include <string>

#include <gtest/gtest.h>

#include "port/ext/mods/mod_scene_shapes.h"
#include "port/ext/mods/mod_state.h"
#include "port/ext/mods/mod_ui.h"
#include "port/ext/mods/mods.h"
#include "port/ext/settings/settings.h"
#include "tests/support/mod_folder.h"
#include "tests/support/temp_dir.h"

namespace {
using qv::ext::SceneLine;
using qv::ext::SceneMarker;

// At the origin, looking along +z with +x to the right and +y down.
const qv::ext::SceneView STRAIGHT = {{0, 0, 0, 0},
                                     {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}}};

// Writes a face as its four corners, a space and its centre, or "none" when there is nothing to
// draw. As text, a whole face fits in one table cell and a mismatch prints both sides in full.
std::string text_of(const std::optional<qv::ext::SceneQuad>& quad) {
  if (!quad) return "none";
  std::string text;
  auto point = [&](const SVECTOR& p) {
    text +=
        "(" + std::to_string(p.vx) + " " + std::to_string(p.vy) + " " + std::to_string(p.vz) + ")";
  };
  for (const SVECTOR& corner : quad->corners) point(corner);
  text += " ";
  point(quad->centre);
  return text;
}

TEST(SceneQuad, FacesOfLinesAndMarkers) {
  struct Case {
    const char* what;
    qv::ext::SceneShape shape;
    const char* quad;
  };
  // A marker of size 16 reaches 8 to each side of its point. A line gives two corners at its start
  // and two at its end: width 10 along x puts them at y 5 and -5. The line from behind keeps
  // depths 36 to 100, so its centre is at 68, and the one to x 40000 is cut at 15998. The lowest
  // 32-bit integer is written as a subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"marker ahead", SceneMarker{0, 0, 1000, 16},
       "(-8 -8 1000)(8 -8 1000)(-8 8 1000)(8 8 1000) (0 0 1000)"},
      {"marker at the camera", SceneMarker{0, 0, 0, 16}, "none"},
      {"marker 16000 away", SceneMarker{16000, 0, 1000, 16}, "none"},
      {"marker at the far corner", SceneMarker{-2147483647 - 1, 0, 1000, 16}, "none"},
      {"line across", SceneLine{-50, 0, 500, 50, 0, 500, 10},
       "(-50 5 500)(-50 -5 500)(50 5 500)(50 -5 500) (0 0 500)"},
      // Cut at depth 36; along the view the line widens along the camera's right.
      {"line from behind", SceneLine{100, 0, -100, 100, 0, 100, 2},
       "(99 0 36)(101 0 36)(99 0 100)(101 0 100) (100 0 68)"},
      {"line behind", SceneLine{0, 0, -100, 10, 0, -50, 2}, "none"},
      {"line of one point", SceneLine{5, 5, 500, 5, 5, 500, 2}, "none"},
      {"line past the reach", SceneLine{0, 0, 1000, 40000, 0, 1000, 2},
       "(0 1 1000)(0 -1 1000)(15998 1 1000)(15998 -1 1000) (7999 0 1000)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_of(qv::ext::scene_quad(STRAIGHT, c.shape)), c.quad) << c.what;
}

using ModScene = qvtest::GameModsTest;

TEST_F(ModScene, ModsAddShapesInUpdatesAndLoseThemAtTheNext) {
  // The mod adds shapes in its first update only. Four calls are accepted before the loop, which
  // runs from 5 to 4096 and fills the limit exactly, so the next marker is refused. This also
  // shows that the refused calls before it took no place.
  qvtest::write_mod(
      dir / "mods", "a",
      std::string(qvtest::LUA_REFUSED) +
          "n = 0 "
          "function on_update() n = n + 1 if n > 1 then return end "
          "  qv.scene.marker(0, 0, 1000, 16, 1, 1, 1, 0.5) "
          "  qv.scene.line(-2147483648, 0, 0, -2147483648, 0, 1000) "
          "  refused('coordinate 2147483648 is not a 32-bit integer', qv.scene.line, 0, 0, 0, "
          "2147483648, 0, 0) "
          "  refused('width 0.0 is not above 0 and at most 1024.0', qv.scene.line, 0, 0, 0, 1, 1, "
          "1, 1, 1, 1, 1, 0) "
          "  refused('width 1025.0 is not above 0', qv.scene.line, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, "
          "1025) "
          "  qv.scene.line(0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1024) "
          "  qv.scene.marker(0, 0, 0, 4096) "
          "  refused('size 4097.0 is not above 0', qv.scene.marker, 0, 0, 0, 4097) "
          "  refused('colour 1.5 is not 0 to 1', qv.scene.marker, 0, 0, 0, 1, 1.5) "
          "  refused('colour -0.1 is not 0 to 1', qv.scene.marker, 0, 0, 0, 1, 1, 1, -0.1) "
          "  for i = 5, 4096 do qv.scene.marker(0, 0, 0) end "
          "  refused('qv.scene: more than 4096 shapes in one update', qv.scene.marker, 0, 0, 0) "
          "end "
          "function on_draw() qv.scene.line(0, 0, 0, 1, 1, 1) end",
      R"({"default_enabled": true})");
  // Fills its own 4096 in each update, although "a" has done the same: the limit is counted per
  // mod.
  qvtest::write_mod(
      dir / "mods", "b",
      "function on_update() for i = 1, 4096 do qv.scene.marker(0, 0, 2000, 8, 0, 1, 0) end end",
      R"({"default_enabled": true})");
  testing::internal::CaptureStdout();
  qv::ext::mods_start();
  // One frame runs each mod's on_update once, which is where the shapes are added.
  qv::ext::mods_frame(qv::InputContext::Gameplay);
  testing::internal::GetCapturedStdout();
  // A refusal that did not come as expected would show as an error of the mod, so this covers the
  // checks inside the script.
  EXPECT_EQ(qvtest::game_mod_error("a"), "");
  EXPECT_EQ(qvtest::game_mod_error("b"), "");
  std::vector<qv::ModSceneFace> faces = qv::mod_scene_faces(STRAIGHT.position, STRAIGHT.rotation);
  // Of the 4096 shapes of "a", just the marker at depth 1000 gives a face. The others lie at the
  // camera, too close in front of it or out of reach.
  ASSERT_EQ(faces.size(), 1u + 4096u);  // "a"'s marker ahead first, then "b"'s
  // The marker's last colour value of 0.5 makes it blended, with a full colour of 1 stored as 128.
  // The opaque marker of "b" stores 1 as 255 and has blend 0.
  EXPECT_EQ(faces[0].colour.r, 128);
  EXPECT_EQ(faces[0].colour.b, 128);
  EXPECT_EQ(faces[0].blend, 2);
  EXPECT_EQ(faces[1].colour.g, 255);
  EXPECT_EQ(faces[1].colour.r, 0);
  EXPECT_EQ(faces[1].blend, 0);

  // Inside on_draw qv.scene is refused.
  testing::internal::CaptureStdout();
  // on_draw is called by hand between opening and closing the frame, so the refusal comes from
  // qv.scene itself. The script does not catch it, and it stops "a".
  qv::ext::ui_frame_open();
  qv::ext::mod_host()->call("a", quenlor::ModCallback::on_draw);
  qv::ext::ui_frame_close();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(
      qvtest::game_mod_error("a").find("qv.scene works in on_update, not on_draw or on_settings"),
      std::string::npos);

  // The next update drops the shapes of "a" (now stopped) and "b" adds its own again.
  testing::internal::CaptureStdout();
  qv::ext::mods_frame(qv::InputContext::Gameplay);
  testing::internal::GetCapturedStdout();
  faces = qv::mod_scene_faces(STRAIGHT.position, STRAIGHT.rotation);
  // The count is 4096 and not 8192, so the shapes "b" added in the update before were dropped
  // first.
  EXPECT_EQ(faces.size(), 4096u);
  // Disabling a mod takes its shapes away at once, with no further update in between.
  qv::ext::mods_set_enabled("b", false);
  EXPECT_TRUE(qv::mod_scene_faces(STRAIGHT.position, STRAIGHT.rotation).empty());
}
}  // namespace
