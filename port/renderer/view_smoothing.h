// port/renderer/view_smoothing.h: the view of each picture between two game updates.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "port/renderer/frame.h"
#include "src/lib/console_types.h"

namespace qv {
// A 3x4 matrix, row after row, each row (a, b, c, t).
struct Motion {
  float m[12];
};

// A placement split into a unit quaternion (w, x, y, z), scales and a translation.
struct ModelTransform {
  double rotation[4];
  double scale[3];
  double translation[3];
};

// What placing a world point on the picture needs.
struct PictureCamera {
  bool present = false;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column after column
  double eye[3] = {};
  double projection_distance = 200;
  double center[2] = {160, 120};
};

struct SmoothedView {
  std::vector<Motion> motions;  // camera first, then the carried parts
  float carry = 0;
  bool carrying = false;
  float projection_distance = 200;
  float center[2] = {160, 120};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column after column
  float eye[3] = {};
  bool has_camera = false;
};

using Matrix3 = std::array<double, 9>;    // row after row
using Matrix34 = std::array<double, 12>;  // row after row

class ViewSmoothing {
 public:
  struct ModelStep {
    ModelTransform previous;
    ModelTransform current;
    Matrix34 current_matrix;
  };

  void take_update(const std::optional<CameraPose>& pose, SVECTOR look,
                   std::span<const CarriedPart> parts, std::uint64_t clock_ns);
  SmoothedView view_at(std::uint64_t clock_ns, SVECTOR look) const;
  SmoothedView view_exact() const;
  SmoothedView view_as_drawn() const;
  // The same into `out`, whose motion list keeps its memory from picture to picture.
  void view_at(std::uint64_t clock_ns, SVECTOR look, SmoothedView& out) const;
  void view_exact(SmoothedView& out) const;
  void view_as_drawn(SmoothedView& out) const;

 private:
  void seen_from(const CameraPose& pose, const double eye[3], const std::int32_t angles[3],
                 double x, SmoothedView& out) const;

  std::optional<CameraPose> m_from, m_to;
  SVECTOR m_look{};
  std::uint64_t m_clock = 0;
  std::uint64_t m_duration = 50'000'000;
  bool m_smooth = false;
  std::vector<std::variant<ModelStep, DialTurn>> m_steps;
};

Matrix3 exact_view_rotation(SVECTOR angles);
Matrix3 game_view_inverse(SVECTOR angles);
ModelTransform split_transform(std::span<const double, 12> m);
Matrix34 blend_transforms(const ModelTransform& a, const ModelTransform& b, double t);
double turn_between(const ModelTransform& a, const ModelTransform& b);
std::optional<std::array<double, 2>> world_to_picture(const PictureCamera& camera,
                                                      const std::array<double, 3>& point);
}  // namespace qv
