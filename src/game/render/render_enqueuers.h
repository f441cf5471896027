// src/game/render/render_enqueuers.h: models, map-cell models and sprites turned into draw faces.
#pragma once
#include <cstdint>

#include "port/renderer/frame.h"
#include "port/renderer/geometry.h"
#include "src/lib/console_types.h"

// A sprite's texture rectangle and shape; u + u_span and v + v_span wrap at 256.
struct QvSpriteQuad {
  std::uint8_t u, v, u_span, v_span;
  // Screen pixels for screen sprites, model units for world sprites; x and y are read as signed 16-bit.
  std::uint16_t x, y, w, h;
};
static_assert(sizeof(QvSpriteQuad) == 12);

// A quad from signed coordinates and sizes, each kept as its 16 bits.
constexpr QvSpriteQuad sprite_quad(std::uint8_t u, std::uint8_t v, std::uint8_t u_span, std::uint8_t v_span,
                                   int x, int y, int w, int h) {
  return {u, v, u_span, v_span, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
}

// Any value other than these two acts as normal.
enum QvSpriteDepthCueMode : std::int32_t {
  QV_SPRITE_DEPTH_CUE_NORMAL = 0,
  QV_SPRITE_DEPTH_CUE_STRONG = 1,  // the cue value x 1.5, reach 1.5
};

// The base colours lit for textured model faces, retextured model faces and map faces, and the
// normal lit for world sprites; mods may change them until the next play session.
extern CVECTOR tmd_textured_primitive_color;
extern CVECTOR retextured_primitive_color;
extern CVECTOR map_textured_primitive_color;
extern SVECTOR render_sprite_light_normal;

// Whether a TMD packet of this mode becomes a face: the twelve opaque and semi-transparent
// untextured and opaque textured modes, or (retextured) only the four opaque textured ones.
bool render_tmd_mode_drawn(std::uint8_t mode, bool retextured);

// Object `object` of the current model, whose vertices the caller has projected; each visible face
// is lit with `light` and enqueued with its ordering depth plus `depth_bias`.
void render_enqueue_tmd(std::uint16_t object, std::int16_t depth_bias, const MATRIX* light);
// The same for the opaque textured faces only, in the active material of the graphics record.
void render_enqueue_tmd_retextured(std::uint16_t object, std::int16_t depth_bias, const MATRIX* light);
// The deepest integer camera depth at which every face of a model, with the depth bias, is too near
// to be enqueued; negative when there is none.
std::int32_t render_tmd_nearest_depth(std::int16_t depth_bias);
// Object `object` of the current model left unprojected as wholly too near: its light set is made
// and its faces checked as enqueuing it would, and none is enqueued.
void render_check_tmd(std::uint16_t object, const MATRIX* light, bool retextured);
// One map-cell model of the current model (the caller selected its vertices): projected, lit,
// fogged per vertex and enqueued behind the models.
void render_enqueue_map(std::uint16_t model, const MATRIX* light, const MATRIX* matrix,
                        const qv::Projection* projection);
// A map-cell model of a frame whose faces go nowhere (the caller selected its vertices): checked
// as drawing it checks the model whatever it shows, and neither projected nor enqueued.
void render_check_map(std::uint16_t model);
void render_enqueue_sprite(const QvSpriteQuad* quad, std::int16_t depth_bias, QvSpriteDepthCueMode mode,
                           const MATRIX* light, const MATRIX* matrix, const qv::Projection* projection);
// A quad in game-screen pixels, in front of every world face.
void render_screen_sprite(const QvSpriteQuad* quad);
void render_enqueuers_reset_module_state();

// The screen position (exact with subpixel drawing), perspective weight (with perspective) and
// camera position (none while camera-fixed or behind the camera) of a projected corner.
void render_fill_vertex(qv::FaceVertex& vertex, const qv::ProjectedPoint& point);
// The corner's colour and clear colour over the material's scale (128 textured, 255 untextured).
void render_set_vertex_colour(qv::FaceVertex& vertex, const CVECTOR& colour, const CVECTOR& clear, float scale);
