// port/renderer/picture_lights.cpp: point lights and light sets as each picture shows them.
#include "port/renderer/picture_lights.h"

#include <algorithm>

#include "port/renderer/renderer.h"
#include "port/renderer/view_smoothing.h"

namespace qv {
// For now: steady lights placed by the camera motion, nearest first (no flicker).
std::vector<RenderLight> shown_lights(std::span<const GameLight> lights, float strength,
                                      const Motion& camera, std::uint64_t) {
  std::vector<RenderLight> shown;
  shown.reserve(lights.size());
  for (const GameLight& l : lights) {
    RenderLight r{};
    for (int row = 0; row < 3; ++row) {
      const float* m = camera.m + row * 4;
      r.position[row] = m[0] * l.x + m[1] * l.y + m[2] * l.z + m[3];
    }
    r.radius = l.radius;
    r.r = l.r * strength;
    r.g = l.g * strength;
    r.b = l.b * strength;
    r.range = 1200.0f;
    shown.push_back(r);
  }
  std::sort(shown.begin(), shown.end(), [](const RenderLight& a, const RenderLight& b) {
    auto len = [](const RenderLight& l) {
      return l.position[0] * l.position[0] + l.position[1] * l.position[1] + l.position[2] * l.position[2];
    };
    return len(a) < len(b);
  });
  return shown;
}

std::vector<std::uint16_t> light_set_parts(std::size_t count, std::span<const DrawFace> faces,
                                           std::span<const CarriedPart> parts) {
  std::vector<std::uint16_t> result(count, 0);
  for (const DrawFace& face : faces) {
    if (face.light_set < 1 || face.light_set > count) continue;
    if (face.part < 1 || face.part > parts.size()) continue;
    if (!std::holds_alternative<ModelMove>(parts[face.part - 1])) continue;
    result[face.light_set - 1] = face.part;
  }
  return result;
}

// For now: light sets follow the camera motion only (no carried part).
std::vector<ShownLightSet> shown_light_sets(std::span<const LightSet> sets,
                                            std::span<const std::uint16_t>,
                                            std::span<const Motion> motions) {
  std::vector<ShownLightSet> shown;
  shown.reserve(sets.size());
  for (const LightSet& set : sets) {
    ShownLightSet s{};
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!motions.empty()) {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 3 + c] = motions[0].m[r * 4 + c];
    }
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        s.light[r * 3 + c] = set.light.m[r][c] / 4096.0f;
        s.color[r * 3 + c] = set.color.m[r][c] / 4096.0f;
        float n = 0;
        for (int k = 0; k < 3; ++k) n += m[r * 3 + k] * (set.view.m[k][c] / 4096.0f);
        s.normal[r * 3 + c] = n;
      }
      s.back[r] = static_cast<float>(set.back[r]);
    }
    shown.push_back(s);
  }
  return shown;
}
}  // namespace qv
