// port/renderer/view_smoothing.h: the view of each picture between two game updates.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/renderer/frame.h"
#include "src/lib/console_types.h"

namespace qv {
// A 3x4 matrix, row after row, each row (a, b, c, t).
struct Motion {
  float m[12];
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

class ViewSmoothing {
 public:
  void take_update(const std::optional<CameraPose>& pose, SVECTOR look,
                   std::span<const CarriedPart> parts, std::uint64_t clock_ns);
  SmoothedView view_at(std::uint64_t clock_ns, SVECTOR look) const;
  SmoothedView view_exact() const;
  SmoothedView view_as_drawn() const;

 private:
  std::optional<CameraPose> m_to;
  std::size_t m_part_count = 0;
};
}  // namespace qv
