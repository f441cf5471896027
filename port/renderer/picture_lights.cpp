// port/renderer/picture_lights.cpp: point lights and light sets as each picture shows them.
#include "port/renderer/picture_lights.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "port/renderer/renderer.h"
#include "port/renderer/view_smoothing.h"

namespace qv {
namespace {
using Floats9 = std::array<float, 9>;  // row after row

// Turns the game's point lights and light sets into what one picture needs, using the camera and
// part motions of that picture. The light sets take two steps: light_set_parts notes which carried
// part each set belongs to, and shown_light_sets reads that table against the motions, with 0
// meaning no part. Point lights go through shown_lights alone. Matrices are 3 x 3, row after row,
// and in multiply(a, b) the right-hand matrix acts first.
Floats9 multiply(const Floats9& a, const Floats9& b) {
  Floats9 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

Floats9 rotation_part(const Motion& motion) {
  Floats9 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = motion.m[i * 4 + j];
  return r;
}

// The fixed-point entries count 4096 as 1.0, so 2048 becomes 0.5.
Floats9 fixed_to_floats(const MATRIX& m) {
  Floats9 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = m.m[i][j] / 4096.0f;
  return r;
}

float length_squared(const RenderLight& l) {
  return l.position[0] * l.position[0] + l.position[1] * l.position[1] + l.position[2] * l.position[2];
}
}  // namespace

void shown_lights(std::span<const GameLight> lights, float strength, const Motion& camera,
                  std::uint64_t clock_ns, std::vector<RenderLight>& shown) {
  const double s = static_cast<double>(clock_ns) / 1'000'000'000.0;
  shown.clear();
  for (const GameLight& l : lights) {
    // The phase comes from the id, so lights flicker out of step with each other, yet the same
    // clock gives the same picture again.
    const double phase = (l.id % 997) * 0.37;
    // The three weights add up to 1, so the wave stays within -1..1; with flicker 1 and strength 1
    // the brightness factor stays within 0.82..1.18.
    const double wave = 0.5 * std::sin(9.1 * s + phase) + 0.3 * std::sin(1.7 * phase + 23.7 * s) +
                        0.2 * std::sin(0.3 * phase + 3.3 * s);
    const float k = static_cast<float>((l.flicker * 0.18 * wave + 1) * strength);
    RenderLight r{};
    for (int row = 0; row < 3; ++row) {
      const float* m = camera.m + row * 4;
      r.position[row] = m[0] * l.x + m[1] * l.y + m[2] * l.z + m[3];
    }
    r.radius = l.radius;
    r.r = k * l.r;
    r.g = k * l.g;
    r.b = k * l.b;
    r.range = 1200.0f;
    shown.push_back(r);
  }
  // Nearest to the camera first: the positions are already in camera space, so the squared length
  // is enough for the order.
  std::sort(shown.begin(), shown.end(),
            [](const RenderLight& a, const RenderLight& b) { return length_squared(a) < length_squared(b); });
}

void light_set_parts(std::size_t count, std::span<const DrawFace> faces, std::span<const CarriedPart> parts,
                     std::vector<std::uint16_t>& result) {
  result.assign(count, 0);
  for (const DrawFace& face : faces) {
    // Sets and parts are numbered from 1, so 0 means none. When several faces name the same set,
    // the last one with a movable part decides.
    if (face.light_set < 1 || face.light_set > count) continue;
    if (face.part < 1 || face.part > parts.size()) continue;
    if (!std::holds_alternative<ModelMove>(parts[face.part - 1])) continue;
    result[face.light_set - 1] = face.part;
  }
}

void shown_light_sets(std::span<const LightSet> sets, std::span<const std::uint16_t> parts,
                      std::span<const Motion> motions, std::vector<ShownLightSet>& shown) {
  shown.clear();
  const Floats9 m = motions.empty() ? Floats9{1, 0, 0, 0, 1, 0, 0, 0, 1} : rotation_part(motions[0]);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const LightSet& set = sets[i];
    Floats9 light = fixed_to_floats(set.light);
    const Floats9 n = multiply(m, fixed_to_floats(set.view));
    Floats9 normal = n;
    const std::uint16_t part = i < parts.size() ? parts[i] : 0;
    // A part without a motion in this picture falls back to the camera's rotation.
    if (part != 0 && part < motions.size()) {
      const Floats9 p = rotation_part(motions[part]);
      normal = p;
      // The light matrix expects normals in the model's own space. Once they are turned by the
      // part's motion p instead of n, light * inverse(n) * p makes up for the difference; with p
      // equal to n the light matrix comes out as it went in.
      const double det = double(n[0]) * (double(n[4]) * n[8] - double(n[5]) * n[7]) -
                         double(n[1]) * (double(n[3]) * n[8] - double(n[5]) * n[6]) +
                         double(n[2]) * (double(n[3]) * n[7] - double(n[4]) * n[6]);
      // A matrix that is flat or not finite has no usable inverse, so the light stays as the game
      // gave it while the normals still follow the part.
      if (std::isfinite(det) && std::abs(det) >= 0.000000001) {
        const Floats9 adjugate = {n[4] * n[8] - n[5] * n[7], n[2] * n[7] - n[1] * n[8], n[1] * n[5] - n[2] * n[4],
                                  n[5] * n[6] - n[3] * n[8], n[0] * n[8] - n[2] * n[6], n[2] * n[3] - n[0] * n[5],
                                  n[3] * n[7] - n[4] * n[6], n[1] * n[6] - n[0] * n[7], n[0] * n[4] - n[1] * n[3]};
        Floats9 inverse{};
        for (int k = 0; k < 9; ++k) inverse[k] = static_cast<float>(adjugate[k] / det);
        light = multiply(multiply(light, inverse), p);
      }
    }
    ShownLightSet s{};
    for (int k = 0; k < 9; ++k) {
      s.light[k] = light[k];
      s.color[k] = set.color.m[k / 3][k % 3] / 4096.0f;
      s.normal[k] = normal[k];
    }
    for (int k = 0; k < 3; ++k) s.back[k] = static_cast<float>(set.back[k]);
    shown.push_back(s);
  }
}
}  // namespace qv
