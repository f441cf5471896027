// tests/renderer/picture_lights_test.cpp: point lights and light sets as each picture shows them.
#include "port/renderer/picture_lights.h"

#include <gtest/gtest.h>

#include "port/renderer/renderer.h"
#include "port/renderer/view_smoothing.h"

namespace {
// Checks how lights and light sets given by the game become the ones a picture shows, after a
// motion has moved them into the picture's space. Point lights are scaled by a strength, sorted by
// distance and, if they flicker, varied with the clock. Light sets first learn from the faces
// which carried part they belong to, and that part's motion then turns them. The output vectors
// start with stale contents, since the functions have to replace them.
const qv::Motion IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

TEST(PictureLights, SteadyLightsKeepTheirColourAndComeNearestFirst) {
  const qv::GameLight lights[2] = {{0, 0, 5, 100, 1, 0.5f, 0, 0, 3}, {0, 3, 0, 50, 0, 1, 0, 0, 4}};
  const qv::Motion shifted{{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}};
  std::vector<qv::RenderLight> shown(5);  // what a picture before left is replaced
  for (std::uint64_t clock : {0ull, 123'456'789ull, 9'000'000'000ull}) {
    qv::shown_lights(lights, 2.0f, shifted, clock, shown);
    ASSERT_EQ(shown.size(), 2u);
    // The order is decided after the motion: x + 10 puts the lights at (10, 0, 5) and (10, 3, 0),
    // so the second one given comes first.
    EXPECT_EQ(shown[0].position[1], 3.0f);  // distance about 10.4 before 11.2
    EXPECT_EQ(shown[0].position[0], 10.0f);
    // Strength 2 doubles the colour 1, 0.5 to 2, 1, the same at all three clock values because
    // this light does not flicker.
    EXPECT_EQ(shown[1].r, 2.0f);
    EXPECT_EQ(shown[1].g, 1.0f);
    EXPECT_EQ(shown[1].range, 1200.0f);
  }
  const qv::GameLight flickering[1] = {{0, 0, 5, 100, 1, 1, 1, 1, 3}};
  qv::shown_lights(flickering, 1, IDENTITY, 0, shown);
  const float before = shown[0].r;
  qv::shown_lights(flickering, 1, IDENTITY, 50'000'000, shown);
  EXPECT_NE(shown[0].r, before);
}

TEST(PictureLights, LightSetsFollowTheirCarriedPart) {
  std::vector<qv::DrawFace> faces(3);
  faces[0].light_set = 1;
  faces[0].part = 1;  // a dial: no part
  faces[1].light_set = 2;
  faces[1].part = 2;
  faces[2].light_set = 9;  // beyond the count
  faces[2].part = 2;
  const qv::CarriedPart parts[2] = {qv::DialTurn{1, 2}, qv::ModelMove{}};
  std::vector<std::uint16_t> kept{7, 7, 7, 7};
  // Set and part numbers count from 1, with 0 for none. Set 1 gets 0 because its part is a dial,
  // set 2 keeps part 2, and set 3 gets 0 because no face uses it.
  qv::light_set_parts(3, faces, parts, kept);
  EXPECT_EQ(kept, (std::vector<std::uint16_t>{0, 2, 0}));

  qv::LightSet set{};
  set.light = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
  set.view = set.light;
  set.back[1] = 60;
  const qv::LightSet sets[2] = {set, set};
  const qv::Motion turned{{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};
  // Entry 0 is the motion for things without a part, so two parts need three entries.
  const qv::Motion motions[3] = {IDENTITY, IDENTITY, turned};
  const std::uint16_t set_parts[2] = {0, 2};
  std::vector<qv::ShownLightSet> shown(1);
  qv::shown_light_sets(sets, set_parts, motions, shown);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].normal[1], 0.0f);  // follows the camera only
  // The 4096 entries become 1.0, and the quarter turn moves the y axis to -x, hence -1 in the
  // first row. The back colour is not turned and stays 60.
  EXPECT_EQ(shown[1].normal[1], -1.0f);  // the part's motion
  EXPECT_EQ(shown[1].light[1], -1.0f);
  EXPECT_EQ(shown[1].back[1], 60.0f);
}
}  // namespace
