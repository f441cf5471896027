// src/game/render/fog.cpp: the near distance where the picture starts fading into the fog.
#include "src/game/render/fog.h"

#include <cstdint>

void fog_set_near(QvRenderState* state, int near_distance) {
  state->fog_near_distance = near_distance;
  state->projection.fog_near = near_distance;
}

void fog_interpolate_near(QvRenderState* state, int near_a, int near_b, int t) {
  // The console's 32-bit product, wrapped explicitly.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(
      (static_cast<std::int64_t>(near_b) - near_a) * static_cast<std::int64_t>(t)));
  fog_set_near(state, static_cast<std::int32_t>(static_cast<std::uint32_t>(
                          static_cast<std::int64_t>(near_a) + (product >> 12))));
}
