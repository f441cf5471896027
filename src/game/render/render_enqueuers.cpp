// src/game/render/render_enqueuers.cpp: models, map-cell models and sprites turned into draw faces.
#include "src/game/render/render_enqueuers.h"

#include <algorithm>
#include <optional>
#include <span>

#include "port/platform/host/frame_handover.h"
#include "port/renderer/render_switches.h"
#include "src/game/render/render.h"
#include "src/game/render/render_faces.h"
#include "src/game/render/render_frame.h"
#include "src/lib/restore_initial_value.h"
#include "src/lib/tmd.h"

// Walks the packets of a model or map cell, drops faces that point away or fail the depth limits,
// lights the rest and hands them to the host. Models rely on vertices the caller has already
// projected into the shared buffer, while map cells and world sprites project their own here. The
// check routines decode the same packets without enqueuing, for frames or models that show
// nothing. Lighting, active material and active colour come from game_graphics_runtime, and the
// four values below are mutable inputs that the reset at the end restores.
CVECTOR tmd_textured_primitive_color = {128, 128, 128, 0};
CVECTOR retextured_primitive_color = {128, 128, 128, 0};
CVECTOR map_textured_primitive_color = {128, 128, 128, 0};
SVECTOR render_sprite_light_normal = {0, 0, 4096, 0};

namespace {
// Ordering depths keep 14 bits, 0 to 16383. Map faces past the top are dropped, but a model face
// or sprite past it wraps, so 16400 becomes 16.
constexpr int ORDER_DEPTH_MASK = 0x3FFF;
// Models and world sprites are tested against this after their bias is added;
// render_tmd_nearest_depth must use the same limit.
constexpr int NEAREST_MODEL_DEPTH = 5;
// Counted in ordering units, each a quarter of a depth unit, so 200 pushes a map face back by 800
// units of depth.
constexpr int MAP_DEPTH_BIAS = 200;

// These bits sit on top of the base 0x20: 0x24 is a flat textured triangle, 0x2C the same as a
// quad, and 0x3C a gouraud textured quad.
enum ModeBits : std::uint8_t {
  MODE_SEMI_TRANSPARENT = 0x02,
  MODE_TEXTURED = 0x04,
  MODE_QUAD = 0x08,
  MODE_GOURAUD = 0x10,
};

// For a textured face 128 means the texel unchanged, so 128 gives 1.0 and 255 gives about 1.99,
// which can brighten it. Untextured colours run from 0 to 1.
float colour_scale(const qv::FaceMaterial& material) {
  return material.textured == 1 ? 128.0f : 255.0f;
}

void set_rgb(float (&out)[3], const CVECTOR& c, float scale) {
  out[0] = static_cast<float>(c.r) / scale;
  out[1] = static_cast<float>(c.g) / scale;
  out[2] = static_cast<float>(c.b) / scale;
}


void set_normal(qv::FaceVertex& v, const SVECTOR& n) {
  v.normal[0] = n.vx;
  v.normal[1] = n.vy;
  v.normal[2] = n.vz;
}

void set_tint(qv::DrawFace& face, const CVECTOR& c) {
  face.tint[0] = c.r;
  face.tint[1] = c.g;
  face.tint[2] = c.b;
}

// The projected face of a decoded face, or none when it faces away.
std::optional<QvProjectedFace> projected_face(std::span<const QvScreenVertex> projected,
                                              const QvTmdFace& face) {
  // The first three corners alone decide whether the face is seen, so a quad is kept or dropped
  // whole. The fourth corner joins afterwards, which also switches the depth and fog means to four
  // corners.
  std::optional<QvProjectedFace> out =
      render_projected_triangle(projected, face.vertices[0], face.vertices[1], face.vertices[2]);
  if (out && face.vertex_count == 4) out->complete_quad(projected[face.vertices[3]]);
  return out;
}

// The vertices the caller projected for this object.
std::span<const QvScreenVertex> projected_of(const QvTmdObject& object) {
  // The count is capped at the buffer's size, so an object with more vertices exposes just those
  // the buffer can hold. Callers pass this size on to tmd_decode_face. The span views shared
  // storage and holds good until the next projection overwrites it.
  const auto count = std::min<std::uint32_t>(object.vertex_count, QV_TMD_PROJECTED_VERTEX_COUNT);
  return {game_graphics_runtime.tmd_projected_vertices, count};
}

// The faces of a model that go nowhere: checked as drawing checks every face it reads, whatever it
// shows, and neither lit nor enqueued.
void check_model(QvTmdPrimitiveStream stream, int projected, bool retextured) {
  // The stream is this routine's own copy, so walking it to the end leaves the caller's untouched.
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    // The decoded face is thrown away; the call is made for the checks that decoding performs
    // against the projected count.
    if (render_tmd_mode_drawn(packet.mode, retextured)) tmd_decode_face(packet, projected);
  }
}

// Expects the object's vertices to be in the projected buffer already. Setup reads the object, its
// normals and its packets before asking whether faces are shown, so a hidden frame goes through
// the same reads as a visible one.
void enqueue_model(std::uint16_t index, std::int16_t depth_bias, const MATRIX& light, bool retextured) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvTmdContext context = render_tmd_context();
  const QvTmdObject object = tmd_read_object(context, index);
  const QvTmdBytes normals = tmd_normal_bytes(context, object);
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, object);
  if (!qv::host_faces_shown()) {
    check_model(stream, static_cast<int>(projected_of(object).size()), retextured);
    return;
  }
  const qv::LightingEnvironment& lighting = g.render_state.lighting;
  // One light set is made per object and stamped on each of its faces, so it is requested once,
  // outside the loop.
  const std::uint16_t light_set = qv::host_light_set(light, lighting, tmd_projected_model());
  const std::span<const QvScreenVertex> projected = projected_of(object);
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    // The packet has already been taken from the stream, so skipping it here still moves the loop
    // forward.
    if (!render_tmd_mode_drawn(packet.mode, retextured)) continue;
    const QvTmdFace decoded = tmd_decode_face(packet, static_cast<int>(projected.size()));
    const std::optional<QvProjectedFace> pf = projected_face(projected, decoded);
    if (!pf) continue;
    qv::DrawFace face = pf->draw_face();
    const bool textured = (static_cast<unsigned>(packet.mode) & MODE_TEXTURED) != 0;
    const bool gouraud = (static_cast<unsigned>(packet.mode) & MODE_GOURAUD) != 0;
    const bool semi = (static_cast<unsigned>(packet.mode) & MODE_SEMI_TRANSPARENT) != 0;
    // The active material replaces the packet's page and palette, but the texture coordinates
    // below still come from the packet. That works because the retextured filter lets textured
    // modes alone through.
    if (retextured) {
      face.material = g.active_material;
    } else if (textured) {
      face.material = qv::face_material_from_words(decoded.tpage, decoded.clut);
    }
    if (textured) render_face_uvs(face, {decoded.uvs, decoded.vertex_count});
    if (semi) face.semi_transparent = 1;
    CVECTOR base;
    if (retextured) {
      base = retextured_primitive_color;
    } else if (textured) {
      base = tmd_textured_primitive_color;
    } else {
      // The packet colour is packed with red lowest: 0x00102030 gives r 0x30, g 0x20 and b 0x10.
      base = CVECTOR{static_cast<std::uint8_t>(decoded.color), static_cast<std::uint8_t>(decoded.color >> 8),
                     static_cast<std::uint8_t>(decoded.color >> 16), static_cast<std::uint8_t>(decoded.color >> 24)};
    }
    const int depth = pf->ordering_depth() + depth_bias;
    // Each face is tested by itself, so a model close to the camera can lose some faces and keep
    // others. A quad with all depths at 400 orders at 1600 >> 4 = 100; a bias of -96 makes that 4
    // and drops it.
    if (depth < NEAREST_MODEL_DEPTH) continue;
    const float scale = colour_scale(face.material);
    // Flat faces take the mean cue; gouraud faces the first corner's, and semi-transparent gouraud
    // faces none at all.
    const int flat_cue = pf->average_fog();
    const int first_cue = pf->vertices[0].p2;
    // With corner cues of 100, 200 and 300, a flat face uses 200, an opaque gouraud face 100 and a
    // semi-transparent gouraud face 0.
    const int cue = !gouraud ? flat_cue : semi ? 0 : first_cue;
    // A flat face's corners share one normal, so one lighting serves them all.
    SVECTOR normal{};
    std::uint64_t lit = 0;
    for (int i = 0; i < decoded.vertex_count; ++i) {
      if (i == 0 || gouraud) {
        normal = tmd_read_normal(normals, decoded.normals[gouraud ? i : 0]);
        lit = qv::render_light_normal_cued(lighting, light, normal, base, cue);
      }
      // The lighting result carries two colours: its low part becomes the corner's colour and its
      // high part the clear colour, both over the same scale.
      render_set_vertex_colour(face.vertices[i], qv::cued_low(lit), qv::cued_high(lit), scale);
      set_normal(face.vertices[i], normal);
    }
    face.light_set = light_set;
    // The tint keeps the base colour before lighting and scaling, unlike the corner colours.
    set_tint(face, base);
    face.reach = 2.0f;
    face.order_depth = depth & ORDER_DEPTH_MASK;
    face.shaded = gouraud ? 1 : 0;
    qv::host_enqueue_face(face);
  }
}

}  // namespace

// Fills positions and leaves texture coordinates and colours alone. With perspective off, w is 0.
void render_fill_vertex(qv::FaceVertex& v, const qv::ProjectedPoint& p) {
  v.screen_x = qv::render_subpixel ? p.fx : static_cast<float>(p.sx);
  v.screen_y = qv::render_subpixel ? p.fy : static_cast<float>(p.sy);
  v.w = qv::render_perspective ? p.w : 0.0f;
  // When this is skipped the camera position keeps what it held, so the face must start zeroed:
  // render_carry_sprite takes a camera z of 0 or less as a corner with no usable position.
  if (!qv::render_camera_fixed && p.cz > 0) {
    v.camera[0] = p.cx;
    v.camera[1] = p.cy;
    v.camera[2] = p.cz;
  }
}

// Values are not clamped, so a textured colour over 128 passes 1.0. Alpha is fixed at 1, and the
// clear colour has three channels and no alpha.
void render_set_vertex_colour(qv::FaceVertex& v, const CVECTOR& colour, const CVECTOR& clear, float scale) {
  v.color[0] = static_cast<float>(colour.r) / scale;
  v.color[1] = static_cast<float>(colour.g) / scale;
  v.color[2] = static_cast<float>(colour.b) / scale;
  v.color[3] = 1.0f;
  set_rgb(v.clear, clear, scale);
}

bool render_tmd_mode_drawn(std::uint8_t mode, bool retextured) {
  // Clearing bits 1 to 4 must leave exactly 0x20, which admits the even modes from 0x20 to 0x3E.
  // Removing the four that are both textured and semi-transparent leaves twelve.
  if ((mode & ~0x1E) != 0x20) return false;  // lines, sprites and the odd modes
  const bool textured = (mode & MODE_TEXTURED) != 0, semi = (mode & MODE_SEMI_TRANSPARENT) != 0;
  if (textured && semi) return false;
  return retextured ? textured : true;
}

std::int32_t render_tmd_nearest_depth(std::int16_t depth_bias) {
  // A face's ordering depth is at most a quarter of its deepest corner's.
  const std::int32_t depth = 4 * (NEAREST_MODEL_DEPTH - depth_bias) - 1;
  return depth <= 32767 ? depth : -1;
}

void render_check_tmd(std::uint16_t object, const MATRIX* light, bool retextured) {
  const QvTmdContext context = render_tmd_context();
  const QvTmdObject read = tmd_read_object(context, object);
  // The bytes are not used here; the call repeats the read that enqueue_model makes before its
  // faces.
  tmd_normal_bytes(context, read);
  const QvTmdPrimitiveStream stream = tmd_primitive_stream(context, read);
  // enqueue_model returns before making a light set when faces are hidden, so the same condition
  // applies here. The light is dereferenced in this branch alone.
  if (qv::host_faces_shown()) {
    qv::host_light_set(*light, game_graphics_runtime.render_state.lighting, tmd_projected_model());
  }
  check_model(stream, static_cast<int>(projected_of(read).size()), retextured);
}

// The light is dereferenced straight away, even on a frame that shows no faces, so it must not be
// null.
void render_enqueue_tmd(std::uint16_t object, std::int16_t depth_bias, const MATRIX* light) {
  enqueue_model(object, depth_bias, *light, false);
}

void render_enqueue_tmd_retextured(std::uint16_t object, std::int16_t depth_bias, const MATRIX* light) {
  enqueue_model(object, depth_bias, *light, true);
}

void render_enqueue_map(std::uint16_t model, const MATRIX* light, const MATRIX* matrix,
                        const qv::Projection* projection) {
  const QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const QvTmdContext context = render_tmd_context();
  const QvTmdObject object = tmd_read_object(context, model);
  // Projection must come before projected_of is read in the loop, since it refills the shared
  // buffer. Projected vertices of an earlier model cannot be relied on after this call.
  tmd_project_vertices(static_cast<int>(object.vertex_count), *matrix, *projection);
  const QvTmdBytes normals = tmd_normal_bytes(context, object);
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, object);
  const qv::LightingEnvironment& lighting = g.render_state.lighting;
  const std::uint16_t light_set = qv::host_light_set(*light, lighting, *matrix);
  const std::span<const QvScreenVertex> projected = projected_of(object);
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    // Map cells draw flat opaque textured triangles and quads; packets of other modes are consumed
    // and skipped.
    if (packet.mode != 0x24 && packet.mode != 0x2C) continue;
    const QvTmdFace decoded = tmd_decode_face(packet, static_cast<int>(projected.size()));
    const std::optional<QvProjectedFace> pf = projected_face(projected, decoded);
    if (!pf) continue;
    // Kept: map faces have no near limit, only a far one.
    const int depth = pf->ordering_depth() + MAP_DEPTH_BIAS;
    // An ordering depth of 16183 lands on 16383 and is kept, while 16184 is dropped instead of
    // wrapping round to the front.
    if (depth > ORDER_DEPTH_MASK) continue;
    qv::DrawFace face = pf->draw_face();
    face.material = qv::face_material_from_words(decoded.tpage, decoded.clut);
    render_face_uvs(face, {decoded.uvs, decoded.vertex_count});
    const SVECTOR normal = tmd_read_normal(normals, decoded.normals[0]);
    // The face is lit once, with a cue of 0, because fog is applied separately to each corner
    // below.
    const CVECTOR lit = qv::render_light_normal(lighting, *light, normal, map_textured_primitive_color, 0);
    const float scale = colour_scale(face.material);
    for (int i = 0; i < decoded.vertex_count; ++i) {
      // Each corner fogs the same lit colour by its own cue, so a large floor or wall fades along
      // its length. This is why the face is marked shaded although it has a single normal.
      const std::uint64_t fogged = qv::render_fog_color_cued(lighting, lit, pf->vertices[i].p2);
      render_set_vertex_colour(face.vertices[i], qv::cued_low(fogged), qv::cued_high(fogged), scale);
      set_normal(face.vertices[i], normal);
    }
    face.light_set = light_set;
    set_tint(face, map_textured_primitive_color);
    face.reach = 2.0f;
    face.order_depth = depth & ORDER_DEPTH_MASK;
    face.shaded = 1;
    qv::host_enqueue_face(face);
  }
}

// Must stay in step with render_enqueue_map: the same reads and the same two modes, so that a
// hidden frame checks what a visible one would.
void render_check_map(std::uint16_t model) {
  const QvTmdContext context = render_tmd_context();
  const QvTmdObject object = tmd_read_object(context, model);
  const int count = static_cast<int>(object.vertex_count);
  // Stands in for the projection, which is not done here: the vertices are fetched for their check
  // and the result is dropped.
  tmd_vertices(context, count);
  tmd_normal_bytes(context, object);
  QvTmdPrimitiveStream stream = tmd_primitive_stream(context, object);
  // The same cap as projected_of, so decoding is given the same vertex count as when the cell is
  // drawn.
  const int projected = std::min(count, QV_TMD_PROJECTED_VERTEX_COUNT);
  while (stream.remaining > 0) {
    const QvTmdPacket packet = tmd_next_packet(stream);
    if (packet.mode == 0x24 || packet.mode == 0x2C) tmd_decode_face(packet, projected);
  }
}

namespace {
// The quad's corner texels, in the console's quad order, each sum in 8 bits.
void set_sprite_uvs(qv::DrawFace& face, const QvSpriteQuad& quad) {
  // A rectangle may run over the page's edge: u 200 with a span of 100 gives 300 - 256 = 44, so
  // the right edge can have the smaller u.
  const auto u1 = static_cast<std::uint8_t>(quad.u + quad.u_span);
  const auto v1 = static_cast<std::uint8_t>(quad.v + quad.v_span);
  const std::uint8_t uvs[4][2] = {{quad.u, quad.v}, {u1, quad.v}, {quad.u, v1}, {u1, v1}};
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].u = static_cast<float>(uvs[i][0]) / 256.0f;
    face.vertices[i].v = static_cast<float>(uvs[i][1]) / 256.0f;
  }
}

void sprite_corners(const QvSpriteQuad& quad, SVECTOR (&out)[4]) {
  // The sum is made on unsigned values and then cut to signed 16 bits, which keeps negative
  // positions right: x 0xFFF0 is -16, and adding w 32 gives 65552, which is cut to 16.
  const auto x1 = static_cast<std::int16_t>(quad.x + quad.w);
  const auto y1 = static_cast<std::int16_t>(quad.y + quad.h);
  const auto x = static_cast<std::int16_t>(quad.x);
  const auto y = static_cast<std::int16_t>(quad.y);
  out[0] = {x, y, 0, 0};
  out[1] = {x1, y, 0, 0};
  out[2] = {x, y1, 0, 0};
  out[3] = {x1, y1, 0, 0};
}
}  // namespace

void render_enqueue_sprite(const QvSpriteQuad* quad, std::int16_t depth_bias, QvSpriteDepthCueMode mode,
                           const MATRIX* light, const MATRIX* matrix, const qv::Projection* projection) {
  if (!qv::host_faces_shown()) return;  // nothing in a sprite is read but its face
  const QvGraphicsRuntimeGame& g = game_graphics_runtime;
  const bool strong = mode == QV_SPRITE_DEPTH_CUE_STRONG;
  SVECTOR corners[4];
  sprite_corners(*quad, corners);
  // The sprite is sorted by its local origin and not by its corners, so its size and offset do not
  // change its order.
  const qv::ProjectedPoint origin = qv::render_project_point(*matrix, *projection, SVECTOR{0, 0, 0, 0});
  qv::ProjectedPoint points[4];
  for (int i = 0; i < 4; ++i) points[i] = qv::render_project_point(*matrix, *projection, corners[i]);

  qv::DrawFace face{};
  face.vertex_count = 4;
  face.material = g.active_material;
  for (int i = 0; i < 4; ++i) render_fill_vertex(face.vertices[i], points[i]);
  set_sprite_uvs(face, *quad);
  // Must follow render_fill_vertex, because it reads the camera or screen positions written there.
  // It runs before the near test, so a sprite dropped below has still passed through it.
  render_carry_sprite(face, corners, *matrix);

  // The last corner's cue serves the whole sprite. Strong mode adds half, rounded down: 1000
  // becomes 1500 and 5 becomes 7.
  int cue = points[3].p;
  if (strong) cue += cue >> 1;
  const std::uint64_t lit = qv::render_light_normal_cued(g.render_state.lighting, *light,
                                                         render_sprite_light_normal, g.active_render_color, cue);
  // The origin's depth is divided by 4 to match model faces, so sz 40 gives 10 and a bias of -6
  // would drop the sprite.
  const int depth = depth_bias + (origin.sz >> 2);
  if (depth < NEAREST_MODEL_DEPTH) return;
  face.reach = strong ? 1.5f : 1.0f;
  const float scale = colour_scale(face.material);
  for (qv::FaceVertex& v : face.vertices) render_set_vertex_colour(v, qv::cued_low(lit), qv::cued_high(lit), scale);
  face.order_depth = depth & ORDER_DEPTH_MASK;
  face.shaded = 0;
  qv::host_enqueue_face(face);
}

void render_screen_sprite(const QvSpriteQuad* quad) {
  if (!qv::host_faces_shown()) return;  // nothing in a sprite is read but its face
  const QvGraphicsRuntimeGame& g = game_graphics_runtime;
  qv::DrawFace face{};
  face.vertex_count = 4;
  face.enhanced = 1;
  face.material = g.active_material;
  SVECTOR corners[4];
  sprite_corners(*quad, corners);
  for (int i = 0; i < 4; ++i) {
    face.vertices[i].screen_x = corners[i].vx;
    face.vertices[i].screen_y = corners[i].vy;
  }
  set_sprite_uvs(face, *quad);
  // The screen corners must be set by now, since they are what gets carried.
  render_carry_screen_face(face);
  const float scale = colour_scale(face.material);
  // No light or fog is applied: the active colour is used as it is, with a zero clear colour.
  for (qv::FaceVertex& v : face.vertices) render_set_vertex_colour(v, g.active_render_color, CVECTOR{}, scale);
  // Below 5, the nearest depth at which models and world sprites are kept.
  face.order_depth = 1;
  face.shaded = 0;
  qv::host_enqueue_face(face);
}

// A new mutable value at the top of the file needs a line here, or a change made to it would
// outlast the reset.
void render_enqueuers_reset_module_state() {
  qv::restore_initial_value(tmd_textured_primitive_color);
  qv::restore_initial_value(retextured_primitive_color);
  qv::restore_initial_value(map_textured_primitive_color);
  qv::restore_initial_value(render_sprite_light_normal);
}
