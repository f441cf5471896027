// src/game/render/render_faces.cpp: draw faces built from projected model vertices and from screen
// rectangles, with their winding, ordering depth, fog and the hand-over of their positions to the
// smoothing.
#include "src/game/render/render_faces.h"

#include <algorithm>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/render_switches.h"
#include "src/game/render/render_frame.h"

namespace {
// Turns projected vertices or screen rectangles into draw faces. For a model,
// render_projected_triangle rejects faces turned away, complete_quad may add a fourth corner, and
// the result then gives its draw face, ordering depth and fog. The carry functions pass positions
// to the host and store what it returns in each corner's back position, so they must run after the
// corners are filled. The two sprite_add functions build, colour and enqueue a screen face in one
// call.
int sign_of(double value) { return (value > 0) - (value < 0); }

// Behind the near limit or at the screen's clamp: its screen position says nothing of the winding.
bool near_or_off_screen(const QvScreenVertex& v) {
  return v.cz < 32 || v.fx <= -1024 || v.fx >= 1023 || v.fy <= -1024 || v.fy >= 1023;
}

// A face of four corners at the rectangle's corners, in the console's quad order.
qv::DrawFace screen_quad(const QvScreenRect& rect, std::uint16_t depth_key) {
  qv::DrawFace face{};
  face.vertex_count = 4;
  // Keeps the low 14 bits, so a key of 16385 becomes 1.
  face.order_depth = depth_key & 16383;
  face.enhanced = 1;
  const auto x1 = static_cast<std::int16_t>(rect.x + rect.w);
  const auto y1 = static_cast<std::int16_t>(rect.y + rect.h);
  const auto x0 = static_cast<std::int16_t>(rect.x), y0 = static_cast<std::int16_t>(rect.y);
  // Corners run in rows, top left, top right, bottom left, bottom right, and not round the edge.
  // Texture coordinates must follow the same order.
  const std::int16_t corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].screen_x = corners[i][0];
    face.vertices[i].screen_y = corners[i][1];
  }
  return face;
}

// Leaves the clear colour alone, so it stays zero on a face from screen_quad.
void set_flat_color(qv::DrawFace& face, const CVECTOR& color, float scale) {
  for (qv::FaceVertex& v : face.vertices) {
    v.color[0] = static_cast<float>(color.r) / scale;
    v.color[1] = static_cast<float>(color.g) / scale;
    v.color[2] = static_cast<float>(color.b) / scale;
    v.color[3] = 1.0f;
  }
}

int corner_count(const qv::DrawFace& face) { return std::min<int>(face.vertex_count, 4); }
}  // namespace

// Call this on a face that has its first three corners. The new corner gets no winding test, and
// raising the count changes how depth and fog are averaged.
void QvProjectedFace::complete_quad(const QvScreenVertex& fourth) {
  vertices[3] = fourth;
  vertex_count = 4;
}

qv::DrawFace QvProjectedFace::draw_face() const {
  qv::DrawFace face{};
  face.enhanced = 1;
  face.vertex_count = vertex_count;
  const int count = std::min<int>(vertex_count, 4);
  for (int i = 0; i < count; ++i) {
    const QvScreenVertex& s = vertices[i];
    qv::FaceVertex& v = face.vertices[i];
    v.screen_x = qv::render_subpixel ? s.fx : static_cast<float>(s.position.vx);
    v.screen_y = qv::render_subpixel ? s.fy : static_cast<float>(s.position.vy);
    v.w = qv::render_perspective ? s.w : 0.0f;
    // A corner with no positive w keeps a zero camera position, as do all corners when the camera
    // is fixed.
    if (!qv::render_camera_fixed && s.w > 0) {
      v.camera[0] = s.cx;
      v.camera[1] = s.cy;
      v.camera[2] = s.cz == 0 ? -0.001f : s.cz;  // a view z of 0 would read as "no view position"
    }
    v.local[0] = s.lx;
    v.local[1] = s.ly;
    v.local[2] = s.lz;
    v.back[0] = s.bx;
    v.back[1] = s.by;
    v.back[2] = s.bz;
  }
  // The last corner's part stands for the whole face.
  if (count > 0) face.part = vertices[count - 1].part;
  return face;
}

int QvProjectedFace::ordering_depth() const {
  // The result is a quarter of the mean depth. A triangle at 100, 200 and 300 gives 600 / 3 = 200,
  // then 50; a quad with 400 added gives 1000 >> 4 = 62.
  int sum = 0;
  for (int i = 0; i < vertex_count && i < 4; ++i) sum += vertices[i].sz;
  return vertex_count == 4 ? sum >> 4 : (sum / 3) >> 2;
}

int QvProjectedFace::average_fog() const {
  // The plain mean, not quartered: 100, 200 and 300 give 200.
  int sum = 0;
  for (int i = 0; i < vertex_count && i < 4; ++i) sum += vertices[i].p2;
  return vertex_count == 4 ? sum >> 2 : sum / 3;
}

std::int64_t render_face_winding(const QvScreenVertex& a, const QvScreenVertex& b,
                                 const QvScreenVertex& c) {
  // When a corner is too near or clamped, the sign of the triple product of the camera positions
  // tells which side of the face the camera is on. This needs a camera position for all three
  // corners, hence the tests on w.
  if (a.w != 0 && b.w != 0 && c.w != 0 &&
      (near_or_off_screen(a) || near_or_off_screen(b) || near_or_off_screen(c))) {
    const double bx = b.cx, by = b.cy, bz = b.cz, cx = c.cx, cy = c.cy, cz = c.cz;
    const double triple =
        a.cx * (by * cz - bz * cy) + a.cy * (bz * cx - bx * cz) + a.cz * (bx * cy - by * cx);
    return sign_of(triple);
  }
  if (qv::render_subpixel) {
    // Positive means facing the viewer: (0,0), (10,0), (0,10) give 10 * 10 - 0 = 100, and swapping
    // the last two gives -100.
    const double area = (double{c.fy} - a.fy) * (double{b.fx} - a.fx) -
                        (double{c.fx} - a.fx) * (double{b.fy} - a.fy);
    return sign_of(area);
  }
  // This path returns twice the area while the others return just a sign, so callers should
  // compare with zero and not use the size. The 64-bit type keeps the products from overflowing.
  const std::int64_t ax = a.position.vx, ay = a.position.vy;
  return (c.position.vy - ay) * (b.position.vx - ax) - (c.position.vx - ax) * (b.position.vy - ay);
}

std::optional<QvProjectedFace> render_projected_triangle(std::span<const QvScreenVertex> projected,
                                                         std::uint16_t i0, std::uint16_t i1,
                                                         std::uint16_t i2) {
  // Zero is rejected as well, so edge-on faces and faces with a repeated corner are dropped. The
  // indices are not tested here and must lie inside the span.
  if (render_face_winding(projected[i0], projected[i1], projected[i2]) <= 0) return std::nullopt;
  QvProjectedFace face{};
  face.vertices[0] = projected[i0];
  face.vertices[1] = projected[i1];
  face.vertices[2] = projected[i2];
  face.vertex_count = 3;
  return face;
}

void render_face_uvs(qv::DrawFace& face, std::span<const std::uint16_t> uvs) {
  for (std::size_t i = 0; i < uvs.size() && i < 4; ++i) {
    // The low byte is u and the high byte v: 0x4080 gives u 128 / 256 = 0.5 and v 64 / 256 = 0.25.
    // Entries past the fourth are ignored.
    face.vertices[i].u = static_cast<float>(uvs[i] & 255) / 256.0f;
    face.vertices[i].v = static_cast<float>(uvs[i] >> 8) / 256.0f;
  }
}

void render_carry_screen_face(qv::DrawFace& face) {
  // Tag 0 marks a face of no entity, which has nothing to be carried with.
  if (qv::render_entity_tag == 0) return;
  const int count = corner_count(face);
  float points[8];
  for (int i = 0; i < count; ++i) {
    points[2 * i] = face.vertices[i].screen_x;
    points[2 * i + 1] = face.vertices[i].screen_y;
  }
  const std::span<const float> back =
      qv::host_carry_screen({points, static_cast<std::size_t>(2 * count)});
  // The host may return fewer pairs than were sent, or none; the remaining corners keep the back
  // position they had.
  const int carried = std::min<int>(count, static_cast<int>(back.size() / 2));
  for (int i = 0; i < carried; ++i) {
    face.vertices[i].back[0] = back[2 * i];
    face.vertices[i].back[1] = back[2 * i + 1];
  }
}

void render_carry_sprite(qv::DrawFace& face, const SVECTOR (&corners)[4], const MATRIX& matrix) {
  if (qv::render_entity_tag == 0) return;
  // With a fixed camera render_fill_vertex stores no camera positions, so the sprite is carried by
  // its screen corners instead.
  if (qv::render_camera_fixed) {
    render_carry_screen_face(face);
    return;
  }
  for (const qv::FaceVertex& v : face.vertices) {
    // One corner without a position in front of the camera is enough to leave the whole sprite
    // uncarried.
    if (v.camera[2] <= 0) return;
  }
  const qv::CarriedModel carried = qv::host_carry_model(matrix, corners);
  // The returned positions come in threes, and corners beyond them get neither a local nor a back
  // position.
  const int count = std::min<int>(4, static_cast<int>(carried.back.size() / 3));
  for (int i = 0; i < count; ++i) {
    qv::FaceVertex& v = face.vertices[i];
    v.local[0] = corners[i].vx;
    v.local[1] = corners[i].vy;
    v.local[2] = corners[i].vz;
    v.back[0] = carried.back[3 * i];
    v.back[1] = carried.back[3 * i + 1];
    v.back[2] = carried.back[3 * i + 2];
  }
  face.part = carried.part;
}

void sprite_add_ft4(const QvScreenRect& rect, const QvTextureRect& texture,
                    const qv::FaceMaterial& material, const CVECTOR& color,
                    std::uint16_t depth_key) {
  qv::DrawFace face = screen_quad(rect, depth_key);
  face.material = material;
  const auto u0 = static_cast<std::uint8_t>(texture.u), v0 = static_cast<std::uint8_t>(texture.v);
  // Coordinates wrap within 8 bits: u 240 with width 32 gives 272 - 256 = 16.
  const auto u1 = static_cast<std::uint8_t>(u0 + texture.width);
  const auto v1 = static_cast<std::uint8_t>(v0 + texture.height);
  const std::uint8_t uvs[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].u = static_cast<float>(uvs[i][0]) / 256.0f;
    face.vertices[i].v = static_cast<float>(uvs[i][1]) / 256.0f;
  }
  // The scale follows the material, so a colour of 128 leaves a textured rectangle's texels
  // unchanged.
  set_flat_color(face, color, material.textured == 1 ? 128.0f : 255.0f);
  qv::host_enqueue_face(face);
}

void sprite_add_f4(const QvScreenRect& rect, const CVECTOR& color, std::uint16_t depth_key) {
  qv::DrawFace face = screen_quad(rect, depth_key);
  // The material is left as screen_quad made it, and the colour is scaled as untextured, so 255 is
  // full brightness.
  set_flat_color(face, color, 255.0f);
  qv::host_enqueue_face(face);
}
