// port/ext/online/online_player_layout.cpp: where the marks of remote players go: compass dots beside the
// HUD compass, and the name bar's placement, size, order and crown.
#include "port/ext/online/online_player_layout.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {
// Works out where marks go and keeps nothing between calls. Compass dots take two passes, because
// a row can be centred only once the number of dots on its side is known. A name bar starts from
// one label point turned into view space. Its box is laid out around that point in bar units, and
// separate tests decide whether the bar or the knight is shown at all.
enum Side : int { TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3 };
constexpr double NEAREST_BAR_DEPTH = 700;
constexpr double FARTHEST_BAR = 30000;
constexpr std::int32_t CROWN_ROOM = 14;
constexpr double NEAREST_PLAYER = 600;
constexpr float PICTURE_ROWS = 240;

constexpr OnlineNameBarRect CROWN[7] = {
    {28, -168, 42, -98},  {98, -168, 112, -98}, {168, -168, 182, -98}, {42, -140, 70, -98},
    {84, -140, 126, -98}, {140, -140, 168, -98}, {28, -98, 182, -56},
};
}  // namespace

std::vector<OnlineCompassDot> online_compass_dots(const OnlineCompassRect& compass, float view_x,
                                                  float view_z, std::span<const OnlineCompassPlayer> players) {
  struct Found {
    Side side;
    std::uint8_t colour;
  };
  std::vector<Found> found;
  int per_side[4] = {};
  for (const OnlineCompassPlayer& player : players) {
    if (player.watched) continue;
    const float dx = player.x - view_x, dz = player.z - view_z;
    if (dx == 0 && dz == 0) continue;
    const bool lengthwise = std::fabs(dz) >= std::fabs(dx);
    // The longer axis picks the side and a tie goes to top or bottom: dx 3, dz -3 gives BOTTOM.
    const Side side = lengthwise ? (dz > 0 ? TOP : BOTTOM) : (dx > 0 ? RIGHT : LEFT);
    found.push_back({side, player.colour});
    ++per_side[side];
  }
  std::vector<OnlineCompassDot> dots;
  int taken[4] = {};
  const OnlineCompassRect& c = compass;
  for (const Found& f : found) {
    const int k = taken[f.side]++;
    // Centres a row of 4-wide dots with gaps of 1: left 100, right 140 and two dots give l = -8,
    // so the dots start at 116 and 121.
    const int l = 2 - 5 * per_side[f.side];
    const int cx = (c.left + c.right + l) / 2 + 5 * k;
    const int cy = (c.top + c.bottom + l) / 2 + 5 * k;
    OnlineCompassRect r{};
    switch (f.side) {
      case TOP: r = {cx, c.top - 5, cx + 4, c.top - 1}; break;
      case RIGHT: r = {c.right + 1, cy, c.right + 5, cy + 4}; break;
      case BOTTOM: r = {cx, c.bottom + 1, cx + 4, c.bottom + 5}; break;
      case LEFT: r = {c.left - 5, cy, c.left - 1, cy + 4}; break;
    }
    dots.push_back({r, f.colour});
  }
  return dots;
}

std::optional<OnlineNameBarPlace> online_name_bar_place(const VECTOR& relative, const MATRIX& camera,
                                                        OnlineNameBarMode mode) {
  double view[3];
  for (int row = 0; row < 3; ++row) {
    view[row] = (camera.m[row][0] * double(relative.vx) + camera.m[row][1] * double(relative.vy) +
                 camera.m[row][2] * double(relative.vz)) / 4096.0 + camera.t[row];
  }
  if (!(view[2] >= NEAREST_BAR_DEPTH)) return std::nullopt;
  const double largest = std::max({std::fabs(view[0]), std::fabs(view[1]), std::fabs(view[2])});
  // One factor for all three axes keeps the point on its line of sight. A depth of 60000 gives
  // 0.5, and the corners take it too, so the bar looks the same size.
  const double scale = largest <= FARTHEST_BAR ? 1.0 : FARTHEST_BAR / largest;
  OnlineNameBarPlace place{};
  place.view = {static_cast<std::int32_t>(std::lround(view[0] * scale)),
                static_cast<std::int32_t>(std::lround(view[1] * scale)),
                static_cast<std::int32_t>(std::lround(view[2] * scale)), 0};
  place.scale = scale;
  place.mode = mode;
  // The depth before scaling is used, so pulled-in bars still sort by true distance. These keys
  // run from 175 to 16383, which leaves 3 below them all.
  place.order = mode == ONLINE_NAME_BARS_THROUGH_WALLS
                    ? 3
                    : static_cast<std::int32_t>(std::min(view[2], 65535.0)) / 4;
  return place;
}

std::int32_t online_name_bar_half_width(std::int32_t glyph_width, bool host) {
  // A name 40 wide gives (560 + 56) / 2 = 308, or 406 with the host's crown.
  return ((glyph_width + (host ? CROWN_ROOM : 0)) * 14 + 56) >> 1;
}

OnlineNameBarRect online_name_bar_background(std::int32_t half_width) {
  return {-half_width, -224, half_width, 0};
}

std::span<const OnlineNameBarRect, 7> online_crown_quads() { return CROWN; }

bool online_name_bar_on_screen(float top, float bottom) {
  return top >= 0 && bottom <= PICTURE_ROWS && top <= bottom;
}

bool online_player_far_enough(std::int32_t dx, std::int32_t dz) {
  // Measured in double, since the squares could overflow 32 bits; exactly 600 passes.
  return std::hypot(double(dx), double(dz)) >= NEAREST_PLAYER;
}
}  // namespace qv
