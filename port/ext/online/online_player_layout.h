// port/ext/online/online_player_layout.h: where the marks of remote players go: compass dots beside the
// HUD compass, and the name bar's placement, size, order and crown.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/lib/console_types.h"

namespace qv {
struct OnlineCompassRect {
  std::int32_t left, top, right, bottom;
};
struct OnlineCompassDot {
  OnlineCompassRect rect;
  std::uint8_t colour;
};
// What the compass needs of one remote player on the floor.
struct OnlineCompassPlayer {
  float x, z;  // cells
  bool watched;
  std::uint8_t colour;
};
// The dots in the order found; viewer x and z in cells.
std::vector<OnlineCompassDot> online_compass_dots(const OnlineCompassRect& compass, float view_x,
                                                  float view_z, std::span<const OnlineCompassPlayer> players);

struct OnlineNameBarRect {
  std::int32_t left, top, right, bottom;  // bar units
};
enum OnlineNameBarMode : int { ONLINE_NAME_BARS_OFF = 0, ONLINE_NAME_BARS_IN_SIGHT = 1, ONLINE_NAME_BARS_THROUGH_WALLS = 2 };
struct OnlineNameBarPlace {
  VECTOR view;   // the label point in view space, pulled in to 30000 at most
  double scale;  // applied to the bar's corners
  OnlineNameBarMode mode;
  std::int32_t order;  // the glyphs' and crown's depth key; the background takes order + 1
};
// Nothing when the label point is nearer than 700 in view depth. `relative`: the label point
// less the camera position, in world units; the camera rotation is 4096 to 1.0.
std::optional<OnlineNameBarPlace> online_name_bar_place(const VECTOR& relative, const MATRIX& camera,
                                                        OnlineNameBarMode mode);
// Half the bar's width for a name `glyph_width` glyph units wide.
std::int32_t online_name_bar_half_width(std::int32_t glyph_width, bool host);
OnlineNameBarRect online_name_bar_background(std::int32_t half_width);
std::span<const OnlineNameBarRect, 7> online_crown_quads();  // x counts from the bar's left edge
// Whether a bar whose top and bottom edges land on these rows of the 240-row picture is shown: one
// cut by the picture's top or bottom would show its box without its name.
bool online_name_bar_on_screen(float top, float bottom);
// Whether a remote player whose feet are dx, dz world units across the ground from the camera is
// drawn: nearer than 600 the camera would stand inside the knight.
bool online_player_far_enough(std::int32_t dx, std::int32_t dz);
}  // namespace qv
