// src/game/render/render_faces.h: draw faces built from projected model vertices and from screen
// rectangles, with their winding, ordering depth, fog and the hand-over of their positions to the
// smoothing.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "port/renderer/frame.h"
#include "src/lib/console_types.h"
#include "src/lib/tmd.h"

// A rectangle in game-screen pixels; the corners are x, y, x + w and y + h in 16 bits.
struct QvScreenRect {
  std::uint16_t x;  // read as signed 16-bit
  std::int16_t y;
  std::uint16_t w, h;
};
static_assert(sizeof(QvScreenRect) == 8);

// The 8 bytes of a sprite's texture coordinates: the low bytes of u, v, width and height count
// (bytes 0, 2, 4 and 6); the high bytes are not read.
struct QvTextureRect {
  std::uint16_t u, v, width, height;
};
constexpr int QV_TEXTURE_RECT_BYTES = 8;
static_assert(sizeof(QvTextureRect) == QV_TEXTURE_RECT_BYTES);

// The texture coordinates that a table keeps as the 8 bytes of a QvTextureRect.
constexpr QvTextureRect texture_rect_from_bytes(
    const std::uint8_t (&bytes)[QV_TEXTURE_RECT_BYTES]) {
  return {bytes[0], bytes[2], bytes[4], bytes[6]};
}

// Three or four projected vertices of one model face.
struct QvProjectedFace {
  QvScreenVertex vertices[4];
  std::uint8_t vertex_count;  // 3 or 4

  // The vertex becomes the fourth; the caller tests the quad's second triangle itself.
  void complete_quad(const QvScreenVertex& fourth);
  // A cleared face with the corners' positions, weights, view-space, model-space and carried
  // positions and the last corner's part; colours, texture and depth are the caller's.
  qv::DrawFace draw_face() const;
  // A quarter of the mean projected depth.
  int ordering_depth() const;
  // The mean depth cue of the corners.
  int average_fog() const;
};

// > 0 when the three vertices face the viewer. With a vertex near or off screen the sign of the
// view-space triple product; else the sign of the exact screen area with subpixel drawing, else the
// integer screen area itself.
std::int64_t render_face_winding(const QvScreenVertex& a, const QvScreenVertex& b,
                                 const QvScreenVertex& c);
// The face of vertices i0, i1, i2 of the projected array when it faces the viewer.
std::optional<QvProjectedFace> render_projected_triangle(std::span<const QvScreenVertex> projected,
                                                         std::uint16_t i0, std::uint16_t i1,
                                                         std::uint16_t i2);
// Each value: low byte / 256 is u, high byte / 256 is v of the matching corner.
void render_face_uvs(qv::DrawFace& face, std::span<const std::uint16_t> uvs);
// Hands the corners' screen positions to the smoothing while a part is tagged.
void render_carry_screen_face(qv::DrawFace& face);
// Hands a sprite's four model-space corners and placement to the smoothing while a part is tagged.
void render_carry_sprite(qv::DrawFace& face, const SVECTOR (&corners)[4], const MATRIX& matrix);
// One screen quad textured with the material, of one colour; enqueued.
void sprite_add_ft4(const QvScreenRect& rect, const QvTextureRect& texture,
                    const qv::FaceMaterial& material, const CVECTOR& color,
                    std::uint16_t depth_key);
// One untextured screen quad of one colour; enqueued.
void sprite_add_f4(const QvScreenRect& rect, const CVECTOR& color, std::uint16_t depth_key);
