// port/ext/mods/mod_scene_shapes.h: the geometry of the mods' scene shapes: a line or a marker seen from
// a camera, cut to the box around it and to its near side, as one four-cornered face.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "src/lib/console_types.h"

namespace qv::ext {
// A line between two world points, `width` world units wide.
struct SceneLine {
  std::int32_t x1, y1, z1, x2, y2, z2;
  double width;
};

// A square facing the camera, `size` world units across.
struct SceneMarker {
  std::int32_t x, y, z;
  double size;
};

using SceneShape = std::variant<SceneLine, SceneMarker>;

// Rows of the rotation (4096 = 1.0): the picture's x axis, its y axis, the forward direction.
struct SceneView {
  VECTOR position;
  MATRIX rotation;
};

// Corners in the console's quad order and the centre, relative to the camera.
struct SceneQuad {
  std::array<SVECTOR, 4> corners;
  SVECTOR centre;
};

using ScenePoint = std::array<double, 3>;

// The face of a shape; none when it is too far, behind the camera, too near or collapses.
std::optional<SceneQuad> scene_quad(const SceneView& view, const SceneShape& shape);
// The five points rounded; none unless each is within 16000 on every axis and deeper than 32.
std::optional<SceneQuad> quad_of(const SceneView& view, const std::array<ScenePoint, 4>& corners,
                                 const ScenePoint& centre);
}  // namespace qv::ext
