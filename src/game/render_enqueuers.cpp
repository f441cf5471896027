// src/game/render_enqueuers.cpp: map-cell models and sprites turned into draw faces.
#include "src/game/render_enqueuers.h"

// For now: sprites are not turned into faces yet; nothing is enqueued.
void render_enqueue_sprite(const QvSpriteQuad*, std::int16_t, QvSpriteDepthCueMode, const MATRIX*,
                           const MATRIX*, const qv::Projection*) {}

// For now: screen sprites are not turned into faces yet; nothing is enqueued.
void render_screen_sprite(const QvSpriteQuad*) {}
