// src/game/render_enqueuers.h: map-cell models and sprites turned into draw faces.
#pragma once
#include <cstdint>

#include "port/renderer/geometry.h"
#include "src/lib/console_types.h"

// A sprite's texture rectangle and shape; u + u_span and v + v_span wrap at 256.
struct QvSpriteQuad {
  std::uint8_t u, v, u_span, v_span;
  std::int16_t x, y, w, h;  // screen pixels for screen sprites, model units for world sprites
};
static_assert(sizeof(QvSpriteQuad) == 12);

enum QvSpriteDepthCueMode : std::int32_t {
  QV_SPRITE_DEPTH_CUE_NORMAL = 0,
  QV_SPRITE_DEPTH_CUE_STRONG = 1,
};

void render_enqueue_sprite(const QvSpriteQuad* quad, std::int16_t depth_bias, QvSpriteDepthCueMode mode,
                           const MATRIX* light, const MATRIX* matrix, const qv::Projection* projection);
void render_screen_sprite(const QvSpriteQuad* quad);
