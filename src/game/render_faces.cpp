// src/game/render_faces.cpp: draw faces built from projected model vertices and from screen rectangles.
#include "src/game/render_faces.h"

#include "port/platform/frame_handover.h"
#include "port/renderer/render_switches.h"
#include "src/game/render_frame.h"

namespace {
// The four corners of a screen rectangle, in the console's quad order.
void set_rect_corners(qv::DrawFace& face, const QvScreenRect& rect) {
  const float x0 = rect.x, y0 = rect.y;
  const float x1 = static_cast<float>(rect.x + rect.w), y1 = static_cast<float>(rect.y + rect.h);
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].screen_x = corners[i][0];
    face.vertices[i].screen_y = corners[i][1];
  }
}

// Colours the whole vertex array, whatever vertex_count says. `scale` is the channel value that
// becomes 1.0: with 255 a channel of 255 gives 1.0, with 128 it gives about 1.99.
void set_flat_color(qv::DrawFace& face, const CVECTOR& color, float scale) {
  for (qv::FaceVertex& v : face.vertices) {
    v.color[0] = v.clear[0] = color.r / scale;
    v.color[1] = v.clear[1] = color.g / scale;
    v.color[2] = v.clear[2] = color.b / scale;
    v.color[3] = 1.0f;
  }
}
}  // namespace

// Adds the last corner to a face from render_projected_triangle. `visible` keeps the answer worked
// out from the first three corners.
void QvProjectedFace::complete_quad(const QvScreenVertex& fourth) {
  vertices[3] = fourth;
  vertex_count = 4;
}

// Writes geometry only; UVs, colours, material and order_depth remain the caller's to set.
void QvProjectedFace::draw_face(qv::DrawFace& face) const {
  face.vertex_count = vertex_count;
  face.enhanced = 1;
  for (int i = 0; i < vertex_count; ++i) {
    const QvScreenVertex& s = vertices[i];
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = qv::render_subpixel ? s.fx : static_cast<float>(s.position.vx);
    v.screen_y = qv::render_subpixel ? s.fy : static_cast<float>(s.position.vy);
    v.w = qv::render_perspective ? s.w : 0.0f;
    // Without a positive w, or with the fixed camera, the camera position is not written, so the
    // face keeps its cleared values. That is why the face must come in cleared.
    if (!qv::render_camera_fixed && s.w > 0) {
      v.camera[0] = s.cx;
      v.camera[1] = s.cy;
      // A depth of exactly zero is nudged to a tiny negative one, so a corner written here never
      // carries a zero camera z.
      v.camera[2] = s.cz == 0 ? -0.001f : s.cz;
    }
    v.local[0] = s.lx;
    v.local[1] = s.ly;
    v.local[2] = s.lz;
    v.back[0] = s.bx;
    v.back[1] = s.by;
    v.back[2] = s.bz;
  }
}

std::int32_t QvProjectedFace::ordering_depth() const {
  std::int32_t sum = 0;
  for (int i = 0; i < vertex_count; ++i) sum += vertices[i].sz;
  // Both branches give a quarter of the mean depth, so triangles and quads sort on one scale: four
  // corners at 400 give 1600 >> 4 = 100, three give 400 >> 2 = 100.
  return vertex_count == 4 ? sum >> 4 : (sum / 3) >> 2;
}

std::int32_t QvProjectedFace::average_fog() const {
  std::int32_t sum = 0;
  for (int i = 0; i < vertex_count; ++i) sum += vertices[i].p2;
  return vertex_count == 4 ? sum >> 2 : sum / 3;
}

QvProjectedFace render_projected_triangle(std::span<const QvScreenVertex> projected, int a, int b, int c) {
  QvProjectedFace face{};
  face.vertex_count = 3;
  face.vertices[0] = projected[a];
  face.vertices[1] = projected[b];
  face.vertices[2] = projected[c];
  const std::int32_t x0 = projected[a].position.vx, y0 = projected[a].position.vy;
  // Twice the signed area, from whole-pixel positions. With a (0,0), b (10,0), c (0,10) it is 100
  // and the face is visible; swapping b and c gives -100. A face collapsed to a line gives 0 and
  // counts as hidden.
  const std::int32_t area = (projected[b].position.vx - x0) * (projected[c].position.vy - y0) -
                            (projected[c].position.vx - x0) * (projected[b].position.vy - y0);
  face.visible = area > 0;
  return face;
}

void render_face_uvs(qv::DrawFace& face, std::span<const std::uint16_t> words) {
  // Fewer than four words leave the remaining corners' UVs alone; words past the fourth are
  // ignored.
  for (std::size_t i = 0; i < words.size() && i < 4; ++i) {
    face.vertices[i].u = static_cast<float>(words[i] & 0xFF) / 256.0f;
    face.vertices[i].v = static_cast<float>(words[i] >> 8) / 256.0f;
  }
}

void sprite_add_ft4(const QvScreenRect& rect, const QvTextureRect& texture, const qv::FaceMaterial& material,
                    const CVECTOR& color, std::int32_t order_depth) {
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.enhanced = 1;
  face.material = material;
  // Keeps the low 14 bits, so 16384 becomes 0 and -1 becomes 16383; sprite_add_f4 stores its depth
  // unmasked.
  face.order_depth = order_depth & 16383;
  set_rect_corners(face, rect);
  const float u0 = static_cast<float>(texture.u & 255) / 256.0f;
  const float v0 = static_cast<float>(texture.v & 255) / 256.0f;
  const float u1 = static_cast<float>((texture.u + texture.width) & 255) / 256.0f;
  const float v1 = static_cast<float>((texture.v + texture.height) & 255) / 256.0f;
  const float uvs[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].u = uvs[i][0];
    face.vertices[i].v = uvs[i][1];
  }
  // On a textured quad 128 is the neutral colour and higher values brighten the texels; otherwise
  // 255 is full intensity.
  set_flat_color(face, color, material.textured == 1 ? 128.0f : 255.0f);
  qv::host_enqueue_face(face);
}

void sprite_add_f4(const QvScreenRect& rect, const CVECTOR& color, std::int32_t order_depth) {
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.enhanced = 1;
  face.order_depth = order_depth;
  set_rect_corners(face, rect);
  set_flat_color(face, color, 255.0f);
  qv::host_enqueue_face(face);
}
