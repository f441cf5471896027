// port/ext/mods/mod_scene_shapes.cpp: the geometry of the mods' scene shapes: a line or a marker seen
// from a camera, cut to the box around it and to its near side, as one four-cornered face.
#include "port/ext/mods/mod_scene_shapes.h"

#include <algorithm>
#include <cmath>

namespace qv::ext {
namespace {
// Projects nothing itself: it builds a flat quad around a line or marker in camera-relative world
// axes, small enough for 16-bit vectors and wholly in front of the camera. scene_quad picks
// marker_quad or line_quad; both subtract the camera position, reject or cut what lies out of
// bounds, and hand four corners to quad_of. quad_of rounds the points and checks them a last time,
// since rounding can shift a point that passed the earlier limits.
constexpr double REACH = 16000.0;  // the farthest a face's point may be on an axis (16-bit values)
constexpr double NEAR_CUT = 36.0;  // shapes are cut here ...
constexpr double NEAREST = 32.0;   // ... so that their rounded points stay beyond this depth

// Fixed point to real numbers: an entry of 2048 becomes 0.5.
ScenePoint row(const SceneView& view, int r) {
  return {view.rotation.m[r][0] / 4096.0, view.rotation.m[r][1] / 4096.0,
          view.rotation.m[r][2] / 4096.0};
}

double dot(const ScenePoint& a, const ScenePoint& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double depth(const SceneView& view, const ScenePoint& p) { return dot(row(view, 2), p); }

ScenePoint add(const ScenePoint& a, const ScenePoint& b, double scale = 1.0) {
  return {a[0] + b[0] * scale, a[1] + b[1] * scale, a[2] + b[2] * scale};
}

ScenePoint rounded(const ScenePoint& p) {
  return {std::round(p[0]), std::round(p[1]), std::round(p[2])};
}

bool usable(const SceneView& view, const ScenePoint& p) {
  return std::abs(p[0]) <= REACH && std::abs(p[1]) <= REACH && std::abs(p[2]) <= REACH &&
         depth(view, p) > NEAREST;
}

// The subtraction is done in double, so coordinates at opposite ends of the 32-bit range do not
// overflow.
ScenePoint relative(const SceneView& view, double x, double y, double z) {
  return {x - view.position.vx, y - view.position.vy, z - view.position.vz};
}

std::optional<SceneQuad> marker_quad(const SceneView& view, const SceneMarker& marker) {
  const ScenePoint d = relative(view, marker.x, marker.y, marker.z);
  const double h = marker.size / 2.0;
  // A corner lies half a diagonal from the centre, so no axis can differ by more than that; the
  // extra 1 leaves room for rounding. Size 4096 gives 16000 - 1 - 2896.3, about 13102.7.
  const double limit = REACH - 1.0 - std::sqrt(2.0) * h;
  if (std::abs(d[0]) > limit || std::abs(d[1]) > limit || std::abs(d[2]) > limit)
    return std::nullopt;
  // A marker is dropped whole rather than cut. It lies parallel to the picture, so its centre's
  // depth stands for all its corners.
  if (depth(view, d) < NEAR_CUT) return std::nullopt;
  const ScenePoint r = row(view, 0), u = row(view, 1);
  const ScenePoint minus_r = add(d, r, -h), plus_r = add(d, r, h);
  return quad_of(
      view, {add(minus_r, u, -h), add(plus_r, u, -h), add(minus_r, u, h), add(plus_r, u, h)}, d);
}

std::optional<SceneQuad> line_quad(const SceneView& view, const SceneLine& line) {
  const ScenePoint p1 = relative(view, line.x1, line.y1, line.z1);
  const ScenePoint p2 = relative(view, line.x2, line.y2, line.z2);
  const ScenePoint along = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double m = REACH - line.width / 2.0 - 1.0;
  // t0 and t1 bound the part of the line to keep, as fractions from p1 to p2. Each axis, then the
  // depth, can only narrow them. With width 2, m is 15998; from x 0 to 32000 the end moves to t1 =
  // 0.49994, which is x 15998.
  double t0 = 0.0, t1 = 1.0;
  for (int axis = 0; axis < 3; ++axis) {
    if (along[axis] == 0.0) {
      if (std::abs(p1[axis]) > m) return std::nullopt;
      continue;
    }
    const double a = (-m - p1[axis]) / along[axis], b = (m - p1[axis]) / along[axis];
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
  }
  // e is the depth at p1 and f the gain towards p2. With e = -64 and f = 200, t0 becomes 100 / 200
  // = 0.5, where the depth is exactly 36.
  const double e = depth(view, p1), f = depth(view, p2) - e;
  if (f > 0.0)
    t0 = std::max(t0, (NEAR_CUT - e) / f);
  else if (f < 0.0)
    t1 = std::min(t1, (NEAR_CUT - e) / f);
  else if (e < NEAR_CUT)
    return std::nullopt;
  if (!(t0 < t1)) return std::nullopt;
  const ScenePoint a = rounded(add(p1, along, t0)), b = rounded(add(p1, along, t1));
  // Ends that round to the same point leave no direction to widen along.
  if (!usable(view, a) || !usable(view, b) || a == b) return std::nullopt;
  const ScenePoint ab = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const ScenePoint forward = row(view, 2);
  // The cross product is at right angles to both the line and the view direction, so the strip
  // turns its width to the camera.
  ScenePoint side = {ab[1] * forward[2] - ab[2] * forward[1],
                     ab[2] * forward[0] - ab[0] * forward[2],
                     ab[0] * forward[1] - ab[1] * forward[0]};
  // A line running straight along the view direction has a zero cross product; the picture's x
  // axis replaces it and avoids a division by zero below.
  if (side[0] == 0.0 && side[1] == 0.0 && side[2] == 0.0) side = row(view, 0);
  const double scale = line.width / 2.0 / std::sqrt(dot(side, side));
  const ScenePoint centre = {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
  return quad_of(
      view, {add(a, side, -scale), add(a, side, scale), add(b, side, -scale), add(b, side, scale)},
      centre);
}

SVECTOR short_vector(const ScenePoint& p) {
  // The casts lose nothing: quad_of passes rounded points within 16000 on each axis.
  return {static_cast<std::int16_t>(p[0]), static_cast<std::int16_t>(p[1]),
          static_cast<std::int16_t>(p[2]), 0};
}
}  // namespace

std::optional<SceneQuad> quad_of(const SceneView& view, const std::array<ScenePoint, 4>& corners,
                                 const ScenePoint& centre) {
  SceneQuad quad{};
  for (int i = 0; i < 4; ++i) {
    const ScenePoint p = rounded(corners[i]);
    if (!usable(view, p)) return std::nullopt;
    quad.corners[i] = short_vector(p);
  }
  const ScenePoint c = rounded(centre);
  if (!usable(view, c)) return std::nullopt;
  quad.centre = short_vector(c);
  return quad;
}

std::optional<SceneQuad> scene_quad(const SceneView& view, const SceneShape& shape) {
  if (const SceneMarker* marker = std::get_if<SceneMarker>(&shape))
    return marker_quad(view, *marker);
  return line_quad(view, std::get<SceneLine>(shape));
}
}  // namespace qv::ext
