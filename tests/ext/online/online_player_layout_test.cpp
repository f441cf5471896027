// tests/ext/online/online_player_layout_test.cpp: compass dots around the HUD compass, and where a name
// bar goes, how it orders against walls, and when it is not drawn.
#include "port/ext/online/online_player_layout.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {
using qv::OnlineCompassPlayer;
using qv::OnlineCompassRect;

// Checks the layout of other players' marks with numbers worked out by hand: dots around the
// compass, then the place, draw order, size and visibility of name bars. The functions are called
// with plain values and results are compared directly, so the cases share no state beyond this
// compass rectangle. It is 40 by 40 with its centre at 120, 70, and the expected dots follow from
// that.
const OnlineCompassRect COMPASS = {100, 50, 140, 90};

using Rect = std::array<std::int32_t, 4>;  // left, top, right, bottom

// The viewer stands at 10, 10. Colours are left out here so that the rectangles can be compared as
// plain arrays.
std::vector<Rect> rects(const std::vector<OnlineCompassPlayer>& players) {
  std::vector<Rect> out;
  for (const qv::OnlineCompassDot& dot : qv::online_compass_dots(COMPASS, 10, 10, players)) {
    out.push_back({dot.rect.left, dot.rect.top, dot.rect.right, dot.rect.bottom});
  }
  return out;
}

TEST(OnlineCompassDots, DotsSitBesideTheCompassOnTheSideOfThePlayer) {
  struct Case {
    const char* what;
    std::vector<OnlineCompassPlayer> players;
    std::vector<Rect> dots;
  };
  // A dot is 4 by 4 and stays one pixel clear of the compass: 45 to 49 above the top at 50, 141 to
  // 145 right of 140. Three dots on one side start at 113, 118 and 123, centred on 120. The larger
  // offset from the viewer picks the side, and a tie goes to north or south.
  const Case cases[] = {
      {"on the viewer's spot", {{10, 10, false, 1}, {10, 10, false, 2}}, {}},
      {"watched", {{10, 20, true, 1}}, {}},
      {"three to the north, 5 apart and centred",
       {{10, 12, false, 1}, {11, 15, false, 2}, {9, 11, false, 3}},
       {{113, 45, 117, 49}, {118, 45, 122, 49}, {123, 45, 127, 49}}},
      {"one on each side",
       {{12, 10, false, 1}, {10, 8, false, 2}, {8, 10.5f, false, 3}},
       {{141, 68, 145, 72}, {118, 91, 122, 95}, {95, 68, 99, 72}}},
      {"a diagonal goes north or south", {{12, 12, false, 1}, {12, 8, false, 1}},
       {{118, 45, 122, 49}, {118, 91, 122, 95}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rects(c.players), c.dots) << c.what;
  }
  const OnlineCompassPlayer coloured[] = {{10, 12, false, 6}};
  EXPECT_EQ(qv::online_compass_dots(COMPASS, 10, 10, coloured)[0].colour, 6);
}

TEST(OnlineNameBar, PlaceOrderAndDepthLimit) {
  // 4096 is 1.0 in this fixed-point matrix, so the camera neither turns nor shifts anything and
  // view z equals the relative z.
  const MATRIX camera{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
  struct Case {
    VECTOR relative;
    qv::OnlineNameBarMode mode;
    bool drawn;
    std::int32_t view_z, order;
    double scale;
  };
  // Bars start at z 700. In sight the order is z / 4, so 700 gives 175, while through walls it is
  // 3 even at 8000. Past 30000 the view z is held there and the scale shrinks instead, 30000 /
  // 60000 = 0.5, but the order still follows the real distance, 60000 / 4 = 15000, up to 16383.
  const Case cases[] = {
      {{0, -500, 699, 0}, qv::ONLINE_NAME_BARS_IN_SIGHT, false, 0, 0, 0},
      {{0, -500, -4000, 0}, qv::ONLINE_NAME_BARS_THROUGH_WALLS, false, 0, 0, 0},
      {{0, -500, 700, 0}, qv::ONLINE_NAME_BARS_IN_SIGHT, true, 700, 175, 1},
      {{0, -500, 8000, 0}, qv::ONLINE_NAME_BARS_THROUGH_WALLS, true, 8000, 3, 1},
      {{0, 0, 60000, 0}, qv::ONLINE_NAME_BARS_IN_SIGHT, true, 30000, 15000, 0.5},
      {{0, 0, 90000, 0}, qv::ONLINE_NAME_BARS_IN_SIGHT, true, 30000, 16383, 1.0 / 3},
  };
  for (const Case& c : cases) {
    const auto place = qv::online_name_bar_place(c.relative, camera, c.mode);
    ASSERT_EQ(place.has_value(), c.drawn) << c.relative.vz;
    if (!place) continue;
    EXPECT_EQ(place->view.vz, c.view_z);
    EXPECT_EQ(place->order, c.order) << c.relative.vz;
    EXPECT_DOUBLE_EQ(place->scale, c.scale);
  }
}

TEST(OnlineNameBar, TheHostsBarMakesRoomForTheCrown) {
  EXPECT_EQ(qv::online_name_bar_half_width(40, false), 308);
  EXPECT_EQ(qv::online_name_bar_half_width(40, true), 406);
  // The bar is centred on its anchor and stands on y 0, with up being negative.
  const qv::OnlineNameBarRect back = qv::online_name_bar_background(308);
  EXPECT_EQ(back.left, -308);
  EXPECT_EQ(back.top, -224);
  EXPECT_EQ(back.right, 308);
  EXPECT_EQ(back.bottom, 0);
  EXPECT_EQ(qv::online_crown_quads()[6].right, 182);
}

TEST(OnlineNameBar, ABarCutByThePicturesTopOrBottomIsNotShown) {
  struct Case {
    float top, bottom;
    bool shown;
  };
  // The picture runs from 0 to 240 with both ends included, and half a pixel past either end hides
  // the whole bar.
  for (const Case c : {Case{10, 30, true}, Case{0, 240, true}, Case{-0.5f, 20, false}, Case{-400, -10, false},
                       Case{230, 240.5f, false}}) {
    EXPECT_EQ(qv::online_name_bar_on_screen(c.top, c.bottom), c.shown) << c.top << " " << c.bottom;
  }
}

TEST(OnlinePlayers, APlayerAtTheCamerasFeetIsNotDrawn) {
  EXPECT_FALSE(qv::online_player_far_enough(0, 0));
  // 420 along both axes is about 594 in a straight line, just short of the 600 that passes below.
  EXPECT_FALSE(qv::online_player_far_enough(420, -420));
  EXPECT_TRUE(qv::online_player_far_enough(0, 600));
  EXPECT_TRUE(qv::online_player_far_enough(-1000, 0));  // half a cell away it is drawn
}
}  // namespace
