// port/renderer/picture_lights.h: point lights and light sets as each picture shows them.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "port/renderer/frame.h"

namespace qv {
struct Motion;
struct RenderLight;

struct ShownLightSet {
  float light[9];
  float color[9];
  float back[3];
  float normal[9];
};

// Each fills `out` afresh, keeping its memory from picture to picture.
void shown_lights(std::span<const GameLight> lights, float strength, const Motion& camera,
                  std::uint64_t clock_ns, std::vector<RenderLight>& out);
void light_set_parts(std::size_t count, std::span<const DrawFace> faces, std::span<const CarriedPart> parts,
                     std::vector<std::uint16_t>& out);
void shown_light_sets(std::span<const LightSet> sets, std::span<const std::uint16_t> parts,
                      std::span<const Motion> motions, std::vector<ShownLightSet>& out);
}  // namespace qv
