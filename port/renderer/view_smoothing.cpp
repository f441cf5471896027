// port/renderer/view_smoothing.cpp: the view of each picture between two game updates.
#include "port/renderer/view_smoothing.h"

#include <cmath>
#include <numbers>

namespace qv {
namespace {
const Motion IDENTITY{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Rotation about x, then y, then z, exactly.
void exact_rotation(SVECTOR angles, double r[3][3]) {
  const double k = 2 * std::numbers::pi / 4096;
  const double cx = std::cos(angles.vx * k), sx = std::sin(angles.vx * k);
  const double cy = std::cos(angles.vy * k), sy = std::sin(angles.vy * k);
  const double cz = std::cos(angles.vz * k), sz = std::sin(angles.vz * k);
  const double m[3][3] = {{cy * cz, -cy * sz, sy},
                          {cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy},
                          {sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
}
}  // namespace

// For now: keeps only the latest update; every picture shows it as drawn, with no blending.
void ViewSmoothing::take_update(const std::optional<CameraPose>& pose, SVECTOR,
                                std::span<const CarriedPart> parts, std::uint64_t) {
  m_to = pose;
  m_part_count = parts.size();
}

SmoothedView ViewSmoothing::view_at(std::uint64_t, SVECTOR) const { return view_as_drawn(); }

SmoothedView ViewSmoothing::view_exact() const { return view_as_drawn(); }

SmoothedView ViewSmoothing::view_as_drawn() const {
  SmoothedView view;
  view.motions.assign(m_part_count + 1, IDENTITY);
  if (!m_to) return view;
  view.has_camera = true;
  view.projection_distance = m_to->projection.distance;
  view.center[0] = static_cast<float>(m_to->projection.center_x);
  view.center[1] = static_cast<float>(m_to->projection.center_y);
  double r[3][3];
  exact_rotation(m_to->rotation, r);
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) view.rotation[c * 3 + row] = static_cast<float>(r[row][c]);
  view.eye[0] = static_cast<float>(m_to->position.vx);
  view.eye[1] = static_cast<float>(m_to->position.vy);
  view.eye[2] = static_cast<float>(m_to->position.vz);
  return view;
}
}  // namespace qv
