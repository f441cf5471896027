// src/game/render_faces.h: draw faces built from projected model vertices and from screen rectangles.
#pragma once
#include <cstdint>
#include <span>

#include "port/renderer/frame.h"
#include "src/lib/console_types.h"
#include "src/lib/tmd.h"

// A rectangle in game-screen pixels.
struct QvScreenRect {
  std::int16_t x, y, w, h;
};

// A texture rectangle: texel corner and size, 16-bit fields holding bytes.
struct QvTextureRect {
  std::uint16_t u, v, width, height;
};

// Three or four projected vertices of one model face.
struct QvProjectedFace {
  QvScreenVertex vertices[4];
  std::uint8_t vertex_count;
  bool visible;  // front-facing: a positive signed area on screen

  void complete_quad(const QvScreenVertex& fourth);
  // Fills a cleared face's corners from the projected vertices.
  void draw_face(qv::DrawFace& face) const;
  std::int32_t ordering_depth() const;
  std::int32_t average_fog() const;
};

QvProjectedFace render_projected_triangle(std::span<const QvScreenVertex> projected, int a, int b, int c);
// Each word: low byte / 256 is u, high byte / 256 is v of the matching corner.
void render_face_uvs(qv::DrawFace& face, std::span<const std::uint16_t> words);
// One screen quad, textured with the material, of one colour.
void sprite_add_ft4(const QvScreenRect& rect, const QvTextureRect& texture, const qv::FaceMaterial& material,
                    const CVECTOR& color, std::int32_t order_depth);
// One untextured screen quad of one colour.
void sprite_add_f4(const QvScreenRect& rect, const CVECTOR& color, std::int32_t order_depth);
